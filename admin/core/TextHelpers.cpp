/*
 * Turns numbers, byte counts and times into text, searches text without case, maps help ids and
 * computes the main window's first rectangle. The functions keep no state of their own; the
 * grouped numbers follow Qt's default locale and the date follows the local time zone.
 */
#include "admin/core/TextHelpers.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <ctime>

namespace trevallo {

size_t FindTextNoCase(std::string_view buffer, size_t length, std::string_view text) {
    buffer = buffer.substr(0, std::min(length, buffer.size()));
    // An empty text counts as not found; std::search alone would report it at 0.
    if (text.empty() || text.size() > buffer.size()) return std::string_view::npos;
    auto same = [](char a, char b) {
        // tolower is undefined for negative values, which a plain char above 127 may have.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    auto it = std::search(buffer.begin(), buffer.end(), text.begin(), text.end(), same);
    return it == buffer.end() ? std::string_view::npos : static_cast<size_t>(it - buffer.begin());
}

std::string FormatGroupedInt(int64_t n) {
    return QLocale().toString(static_cast<qlonglong>(n)).toStdString();
}

std::string FormatGroupedDouble(double x, int decimals) {
    return QLocale().toString(x, 'f', decimals).toStdString();
}

std::string FormatByteCount(int64_t count, bool withUnit) {
    if (count < 10000) return FormatGroupedInt(count) + (withUnit ? " bytes" : "");
    // Adding the remainder test, not unit - 1, keeps counts near the int64_t limit from
    // overflowing. 10,000 bytes give 9 + 1, so "10KB".
    auto roundedUp = [count](int64_t unit) { return count / unit + (count % unit != 0); };
    if (int64_t kb = roundedUp(int64_t{1} << 10); kb <= 9999) return FormatGroupedInt(kb) + "KB";
    if (int64_t mb = roundedUp(int64_t{1} << 20); mb <= 9999) return FormatGroupedInt(mb) + "MB";
    // Truncation shows at the border: 9,999 MB plus one byte becomes "9GB".
    return FormatGroupedInt(count >> 30) + "GB";
}

int64_t HelpContextId(int64_t id) {
    if (id < 0x20000 || id >= 0x30000) return id;
    id -= 0x20000;
    // 0x20080 becomes 128 and so -1, while a plain 128 has already returned unchanged.
    return id == 128 ? -1 : id;
}

WindowRect PlaceMainWindow(int desktopWidth, int desktopHeight) {
    int width = 600, height = 400;
    if (desktopWidth > 640) {
        // A 1920 x 1080 desktop gives 1152 x 720 at (384, 180).
        width = desktopWidth >= 1200 ? desktopWidth * 3 / 5 : desktopWidth * 4 / 5;
        height = desktopHeight * 2 / 3;
    }
    width = std::min(width, desktopWidth);
    height = std::min(height, desktopHeight);
    return {(desktopWidth - width) / 2, (desktopHeight - height) / 2, width, height};
}

std::string AdDatabaseDateText(int64_t time) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char text[64] = {};
    if (!localtime_r(&t, &local) || !std::strftime(text, sizeof text, "%m-%d-%Y-%H:%M:%S", &local)) return {};
    return text;
}

}  // namespace trevallo
