/*
 * Gives two ways into INI text. Find and Set go through Locate, which works with line numbers and
 * byte offsets, so Set can change one line and leave the other bytes as they were. Sections copies
 * the whole text into names and pairs, which ValueOf then searches. When a section name occurs
 * twice, Find and Set look at the first one, while Sections lists both.
 */
#include "client-setup/core/IniText.h"

#include "platform/Format.h"

namespace ini_text {
namespace {

// Offsets into the text that was split, valid until that text changes. For "a\r\nb" the lines are
// {0, 1, 3} and {3, 4, 4}: the carriage return belongs to the break.
struct Line {
    size_t begin, end;  // the line without its break
    size_t next;        // where the next line begins
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t newline = text.find('\n', at);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        lines.push_back({at, end > at && text[end - 1] == '\r' ? end - 1 : end, next});
        at = next;
    }
    return lines;
}

std::string_view LineText(std::string_view text, const Line& line) {
    return text.substr(line.begin, line.end - line.begin);
}

// "[name]" (blanks around it allowed): the name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    // Text after the "]" is ignored, so "[a] x" is the header "a"; a line with "[" but no "]" is
    // no header.
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// A commented pair such as ";key=1" doesn't match, because its name is ";key".
bool IsKey(std::string_view line, std::string_view key) {
    size_t equals = line.find('=');
    return equals != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, equals)), key);
}

// `key` is set only together with `section`. `sectionEnd` is where Set adds a key, and is complete
// only when the key was not found, since the search stops at the key.
struct Place {
    std::optional<size_t> section;  // the line of the section's header
    std::optional<size_t> key;      // the line of the key
    size_t sectionEnd = 0;          // the line after the section's last non-blank line
};

Place Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key) {
    Place place;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = LineText(text, lines[i]);
        if (auto name = SectionName(line)) {
            // The next header ends the search, so a key in another section can't be taken for this
            // one's.
            if (inside) break;
            inside = !place.section && EqualsNoCase(*name, section);
            if (inside) {
                place.section = i;
                place.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inside) continue;
        // Blank lines don't move the end. With "[a]", "x=1", "" and "[b]" it stays 2, so a new key
        // goes right below "x=1" and the blank line still parts the sections.
        if (!Trim(line).empty()) place.sectionEnd = i + 1;
        if (IsKey(line, key)) {
            place.key = i;
            break;
        }
    }
    return place;
}

std::string Unquoted(std::string_view value) {
    value = Trim(value);
    // The size test keeps a lone quote character from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// A line break inside the value would begin a new line that could be read as a header or another
// pair.
std::string OneLine(std::string_view value) {
    std::string flat(value);
    for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';
    return flat;
}

}  // namespace

std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key) {
    std::vector<Line> lines = SplitLines(text);
    Place place = Locate(text, lines, section, key);
    if (!place.key) return std::nullopt;
    std::string_view line = LineText(text, lines[*place.key]);
    // The value begins after the first "=", so "k=a=b" gives "a=b".
    return Unquoted(line.substr(line.find('=') + 1));
}

std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value) {
    std::vector<Line> lines = SplitLines(text);
    Place place = Locate(text, lines, section, key);
    std::string pair = std::string(Trim(key)) + "=" + OneLine(value);
    std::string result(text);
    if (place.key) {
        const Line& line = lines[*place.key];
        // The break lies outside begin and end, so the line keeps its "\n" or "\r\n".
        return result.replace(line.begin, line.end - line.begin, pair);
    }
    if (place.section) {
        // A `sectionEnd` equal to the number of lines means the section reaches the end of the
        // text. If the last line has no line feed, one goes in first: "[a]\nx=1" gains "\nk=v\n".
        size_t at = place.sectionEnd < lines.size() ? lines[place.sectionEnd].begin : text.size();
        bool needsBreak = at == text.size() && !text.empty() && text.back() != '\n';
        return result.insert(at, (needsBreak ? "\n" : "") + pair + "\n");
    }
    if (!result.empty() && result.back() != '\n') result += "\n";
    return result + "[" + std::string(section) + "]\n" + pair + "\n";
}

std::vector<Section> Sections(std::string_view text) {
    std::vector<Section> sections;
    for (const Line& each : SplitLines(text)) {
        std::string_view line = LineText(text, each);
        if (auto name = SectionName(line)) {
            sections.push_back({std::string(*name), {}});
            continue;
        }
        size_t equals = line.find('=');
        if (sections.empty() || equals == std::string_view::npos) continue;
        // Repeated keys are all kept; ValueOf takes the first.
        sections.back().values.emplace_back(std::string(Trim(line.substr(0, equals))),
                                            Unquoted(line.substr(equals + 1)));
    }
    return sections;
}

std::optional<std::string> ValueOf(const Section& section, std::string_view key) {
    for (const auto& [name, value] : section.values)
        if (EqualsNoCase(name, key)) return value;
    return std::nullopt;
}

}  // namespace ini_text
