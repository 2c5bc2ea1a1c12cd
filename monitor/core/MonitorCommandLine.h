// The monitor program's command line: its arguments joined by blanks, trimmed.
#pragma once

#include <string>
#include <string_view>

// The one-shot facts mode: '-' or '/' and "finddalvanto" right after it (exact case; more may
// follow).
bool IsInformationMode(std::string_view commandLine);
std::string JoinArguments(int argc, char** argv);
