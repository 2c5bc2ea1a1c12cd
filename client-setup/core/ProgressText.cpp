/*
 * Turns raw byte and second counts into the copy dialog's wording, with the templates and unit
 * names taken from setup_text. Numbers are formatted by the system locale, and nothing is kept
 * between calls, so the caller supplies the totals each time.
 */
#include "client-setup/core/ProgressText.h"

#include <QLocale>

#include "client-setup/core/SetupStrings.h"
#include "platform/Format.h"

namespace progress_text {
namespace {

// Zero takes the "s" as well: "0 seconds".
const char* Plural(int64_t count) {
    return count == 1 ? "" : "s";
}

}  // namespace

std::string GroupedInt(uint64_t value) {
    QLocale locale = QLocale::system();
    // Clears options that would leave out the group separators.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(static_cast<qulonglong>(value)).toStdString();
}

std::string BytesOf(uint64_t position, uint64_t size) {
    // Rounded down, so 999 of 1000 is 99%; an empty total gives 0 instead of a division by zero.
    int percent = size == 0 ? 0 : static_cast<int>(position * 100 / size);
    return Format(setup_text::kBytesOf, GroupedInt(position).c_str(), GroupedInt(size).c_str(), percent);
}

// Uses the average rate since the start. After 10 s with 20480 bytes moved and 204800 left, the
// rate is 2048 bytes a second and 100 s remain: 1 minute, 40 seconds at 2.00 kilobytes.
std::optional<std::string> Estimate(int64_t elapsedSeconds, uint64_t moved, uint64_t left) {
    if (elapsedSeconds <= 0 || elapsedSeconds % 60 == 0 || moved == 0) return std::nullopt;
    double rate = static_cast<double>(moved) / static_cast<double>(elapsedSeconds);
    auto seconds = static_cast<int64_t>(static_cast<double>(left) / rate);
    int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    const char* unit = setup_text::kBytes;
    double shown = rate;
    if (rate > 1024) {
        shown = rate / 1024;
        unit = setup_text::kKilobytes;
        if (shown >= 1024) {
            shown /= 1024;
            unit = setup_text::kMegabytes;
        }
    }
    std::string figure = QLocale::system().toString(shown, 'f', 2).toStdString();
    if (hours > 0)
        return Format(setup_text::kEstimateHours, static_cast<int>(hours), Plural(hours),
                      static_cast<int>(minutes), Plural(minutes), figure.c_str(), unit);
    if (seconds < 60)
        return Format(setup_text::kEstimateSeconds, static_cast<int>(rest), Plural(rest), figure.c_str(),
                      unit);
    return Format(setup_text::kEstimateMinutes, static_cast<int>(minutes), Plural(minutes),
                  static_cast<int>(rest), Plural(rest), figure.c_str(), unit);
}

}  // namespace progress_text
