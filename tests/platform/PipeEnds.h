// Pipe descriptors the test process has open: what relays and pipe pools hold.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace test {

inline size_t OpenPipeEnds() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("pipe:")) ++count;
    }
    return count;
}

}  // namespace test
