// One line of a server's LIST answer, in the Unix "ls -l" form or the DOS form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

// A listed file's time, as far as the line tells it.
struct ListTime {
    int year = 0;   // 0: the line gave none (a Unix line of the last six months)
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
};

struct ListEntry {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
    int64_t size = -1;  // -1: not given (a DOS folder)
    ListTime time;
    std::string permissions;  // the Unix mode text; empty for DOS
    std::string user;
    std::string group;
};

// Nothing for a line of neither form ("total 12", a blank line) and for the entries "." and "..".
// A link keeps its name without " -> target".
std::optional<ListEntry> ParseListLine(std::string_view line);

}  // namespace ftp
