// Small text helpers of the program's windows and import parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevallo {

// Where the text first occurs in the first `length` bytes of the buffer, compared without case;
// npos when it does not.
size_t FindTextNoCase(std::string_view buffer, size_t length, std::string_view text);
// The number with the user's locale's thousands separator, no decimals.
std::string FormatGroupedInt(int64_t n);
// "%.*f" with the locale's separators, grouping 3, leading zero.
std::string FormatGroupedDouble(double x, int decimals);
// A byte count for a person: "5,000 bytes" (the number alone without the unit) below 10,000, then
// whole KB or MB rounded up while they stay at most 9,999, else GB truncated.
std::string FormatByteCount(int64_t count, bool withUnit = true);
// A moment (seconds since 1970) in local time as the ad database's date: "%m-%d-%Y-%H:%M:%S".
std::string AdDatabaseDateText(int64_t time);

// The help id a context-help request for `id` passes on: ids from 0x20000 below 0x30000 lose
// 0x20000, and the main window's own id 128 shows no help (-1); others pass unchanged.
int64_t HelpContextId(int64_t id);

// The main window's default rectangle on a desktop of that size: on one wider than 640 pixels, four
// fifths of the width (three fifths from 1200 up) and two thirds of the height, else 600 x 400;
// never larger than the desktop; centred.
struct WindowRect {
    int left, top, width, height;
};
WindowRect PlaceMainWindow(int desktopWidth, int desktopHeight);

}  // namespace trevallo
