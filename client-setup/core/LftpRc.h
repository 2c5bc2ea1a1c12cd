// lftp's rc file: the set-up's `set ftp:proxy` line, written in place of the one lftp would use (the
// last), or appended; and the earlier state put back byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lftp_rc {

std::string Line(const std::string& server);
// The last line that sets ftp:proxy for every host (its bytes without the line feed).
std::optional<std::string> Current(std::string_view text);

struct Change {
    std::string text;
    std::optional<std::string> earlier;  // the line replaced
    bool addedBreak = false;             // a line feed was added before the appended line
};
Change Apply(std::string_view text, std::string_view line);
// The last line equal to `ours` becomes `earlier`, or goes with its line feed (and the one added
// before it); a text without `ours` stays as it is.
std::string Restore(std::string_view text, std::string_view ours, const std::optional<std::string>& earlier,
                    bool addedBreak);

}  // namespace lftp_rc
