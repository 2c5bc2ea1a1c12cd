/*
 * Joins the program's arguments into one line and tests whether a line asks for the one-shot facts
 * mode.
 */
#include "monitor/core/MonitorCommandLine.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

}  // namespace

bool IsInformationMode(std::string_view commandLine) {
    size_t start = commandLine.find_first_not_of(kBlanks);
    // An empty or all-blank line ends here, so commandLine[0] below has a character to read.
    if (start == std::string_view::npos) return false;
    commandLine.remove_prefix(start);
    return (commandLine[0] == '-' || commandLine[0] == '/') &&
           commandLine.substr(1).starts_with("finddalvanto");
}

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    return line;
}
