/*
 * Edits the text of an rc file without touching the disk. Apply puts the given line in place of
 * the last ftp:proxy setting or at the end, and reports what it replaced or added. Restore needs
 * that report back: the same line as `ours`, with `earlier` and `addedBreak` from the Change. Both
 * find their line with LastWhere, which differs only in the test it is given.
 */
#include "client-setup/core/LftpRc.h"

#include <vector>

namespace lftp_rc {
namespace {

// A carriage return counts as part of the line here, so it is saved in `earlier` and comes back
// with it.
struct Line {
    size_t begin, end;  // without the line feed
    bool hasBreak;
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t newline = text.find('\n', at);
        bool hasBreak = newline != std::string_view::npos;
        size_t end = hasBreak ? newline : text.size();
        lines.push_back({at, end, hasBreak});
        at = hasBreak ? newline + 1 : text.size();
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The blank-separated words of a line, up to a ";" or "#".
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at >= line.size() || line[at] == ';' || line[at] == '#') break;
        size_t end = at;
        // A ";" ends a word even in its middle, but a "#" opens a comment only where a word would
        // begin: "a#b" is one word.
        while (end < line.size() && !IsBlank(line[end]) && line[end] != ';')
            ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// "set [-options] ftp:proxy ...": the setting for every host (not one with a "/closure").
bool SetsProxy(std::string_view line) {
    std::vector<std::string_view> words = Words(line);
    size_t at = 0;
    if (words.empty() || words[at++] != "set") return false;
    // front() is valid because Words yields no empty words. In "set -a ftp:proxy x" the option is
    // skipped and the name compared.
    while (at < words.size() && words[at].front() == '-')
        ++at;
    return at < words.size() && words[at] == "ftp:proxy";
}

std::optional<Line> LastWhere(std::string_view text, bool (*match)(std::string_view, std::string_view),
                              std::string_view with) {
    std::optional<Line> found;
    // A later match overwrites an earlier one, as a later setting does in lftp.
    for (const Line& line : SplitLines(text))
        if (match(text.substr(line.begin, line.end - line.begin), with)) found = line;
    return found;
}

bool SetsProxyLine(std::string_view line, std::string_view) {
    return SetsProxy(line);
}

// The comparison is byte for byte, so a line edited since Apply, even by one blank, is not ours
// and Restore leaves it.
bool SameLine(std::string_view line, std::string_view with) {
    return line == with;
}

}  // namespace

std::string Line(const std::string& server) {
    return "set ftp:proxy ftp://" + server + ":21";
}

std::optional<std::string> Current(std::string_view text) {
    auto line = LastWhere(text, SetsProxyLine, {});
    if (!line) return std::nullopt;
    return std::string(text.substr(line->begin, line->end - line->begin));
}

Change Apply(std::string_view text, std::string_view line) {
    Change change;
    change.text = std::string(text);
    if (auto found = LastWhere(text, SetsProxyLine, {})) {
        change.earlier = std::string(text.substr(found->begin, found->end - found->begin));
        // The line feed is outside the replaced range, so its presence or absence stays as it was.
        change.text.replace(found->begin, found->end - found->begin, line);
        return change;
    }
    // Without this a last line lacking its line feed would run into ours. Restore must know of it
    // to get the old ending back.
    change.addedBreak = !text.empty() && text.back() != '\n';
    if (change.addedBreak) change.text += '\n';
    change.text += std::string(line) + "\n";
    return change;
}

std::string Restore(std::string_view text, std::string_view ours, const std::optional<std::string>& earlier,
                    bool addedBreak) {
    auto found = LastWhere(text, SameLine, ours);
    std::string result(text);
    if (!found) return result;
    if (earlier) return result.replace(found->begin, found->end - found->begin, *earlier);
    // Worked case: Apply turned "a" into "a\nL\n" with `addedBreak` set. Here begin is 2 and end
    // is 4, the text's size, so begin steps back to 1 and erasing leaves "a".
    size_t begin = found->begin;
    size_t end = found->hasBreak ? found->end + 1 : found->end;
    // The added line feed goes only while nothing was added after the line.
    if (addedBreak && end == text.size() && begin > 0 && text[begin - 1] == '\n') --begin;
    return result.erase(begin, end - begin);
}

}  // namespace lftp_rc
