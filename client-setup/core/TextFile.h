// Small text files the set-up program writes whole: written under a temporary name beside the file and
// renamed over it, so a reader never finds half of one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace text_file {

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> Read(const std::string& path);
// 0, or the errno of the step that failed (the file then stays as it was).
int Write(const std::string& path, const std::string& text);
// The same, the file getting `mode` (before it takes the name, so a private file never shows more).
int Write(const std::string& path, const std::string& text, mode_t mode);

}  // namespace text_file
