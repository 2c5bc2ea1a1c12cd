/*
 * Reads and edits raw header text in place of a parsed header. Field lookups cut the text to its
 * header part, step through the lines with LineEnd and NextLine, and compare names as prefixes,
 * case aside, so a name is passed with its colon ("Host:"). HeaderFields does the same over line
 * starts it has stored, sharing FirstValue and AnyHolds with the free functions. The request
 * getters go through RequestTarget and Authority to split the first line's URL. The rest reads and
 * writes HTTP dates, whose CTime carries GMT in its fields, and shortens URL paths.
 */
#include "shared/records/HttpHeaderText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/Format.h"

namespace http {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The part a field may come from: through the header's end when it has one.
std::string_view HeaderPart(std::string_view text) {
    // Keeps body lines out of the lookups: one that begins with "Host:" must not pass for a field.
    int32_t end = FindHeaderEnd(text);
    return end < 0 ? text : text.substr(0, static_cast<size_t>(end));
}

// Where the line holding `pos` ends and the next begins. Two memchr passes, which scan many bytes
// at a time, beat one loop testing each byte for either character (find_first_of is such a loop).
size_t LineEnd(std::string_view text, size_t pos) {
    // Callers may pass a position at or past the end, as FindHeaderEnd does with `at + 1`.
    if (pos >= text.size()) return text.size();
    const char* from = text.data() + pos;
    size_t length = text.size() - pos;
    if (const void* lf = memchr(from, '\n', length)) length = static_cast<const char*>(lf) - from;
    // Searches only up to the LF just found, so the earlier of the two wins: in "ab\rcd\n" the LF
    // cuts the length to 5 and the CR then gives 2.
    if (const void* cr = memchr(from, '\r', length)) length = static_cast<const char*>(cr) - from;
    return pos + length;
}
size_t NextLine(std::string_view text, size_t lineEnd) {
    if (lineEnd >= text.size()) return text.size();
    // CR LF is one line end, but LF CR is two, with an empty line between them.
    if (text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n') return lineEnd + 2;
    return lineEnd + 1;
}

// Whether the line at `line` begins with `name`, case aside.
bool IsNamed(std::string_view header, size_t line, std::string_view name) {
    // `name` must not be empty, since name[0] is read; the walkers return early for that. The
    // first letter is compared before the call because most lines already differ there. A match is
    // a prefix: "Host" without its colon would also match "Hostname:".
    return header.size() - line >= name.size() && LowerChar(header[line]) == LowerChar(name[0]) &&
           EqualsNoCase(header.substr(line, name.size()), name);
}

// Calls `visit(lineStart, valueStart)` for each line named `name`, in order, until it returns false.
template <class Visit>
void ForEachNamedLine(std::string_view header, std::string_view name, Visit visit) {
    if (name.empty()) return;
    // Continuation lines are visited as lines of their own, but they begin with a blank and so
    // cannot match a name that does not.
    for (size_t line = 0; line < header.size(); line = NextLine(header, LineEnd(header, line)))
        if (IsNamed(header, line, name) && !visit(line, line + name.size())) return;
}

// A line's value from `valueStart`, with its folded continuation lines; `end` gets where the field
// ends, its last line end included.
std::string FieldValue(std::string_view header, size_t valueStart, size_t* end = nullptr) {
    size_t lineEnd = LineEnd(header, valueStart);
    std::string value(Trim(header.substr(valueStart, lineEnd - valueStart)));
    size_t next = NextLine(header, lineEnd);
    while (next < header.size() && IsBlank(header[next])) {
        lineEnd = LineEnd(header, next);
        std::string_view more = Trim(header.substr(next, lineEnd - next));
        // Pieces are joined by one blank: "a\r\n  b" gives "a b". A piece of blanks adds nothing,
        // and no blank is put before the first text.
        if (!more.empty()) value.append(value.empty() ? "" : " ").append(more);
        next = NextLine(header, lineEnd);
    }
    // The start of the next field, or the header's size; RemoveHeaderLine erases up to here.
    if (end) *end = next;
    return value;
}

// A decimal number of digits only that fits in 32 bits.
// A number of blanks and digits only, nullopt when none or above `most`.
std::optional<int64_t> ParseCount(std::string_view text, int64_t most) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    int64_t n = 0;
    for (char c : text) {
        // Tests for overflow before multiplying. With `most` 2147483647 and n 214748364, a 7
        // passes, as (2147483647 - 7) / 10 is 214748364; an 8 is refused, as the quotient falls to
        // 214748363.
        if (!IsDigit(c) || n > (most - (c - '0')) / 10) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<int32_t> ParseNumber(std::string_view text) {
    std::optional<int64_t> n = ParseCount(text, std::numeric_limits<int32_t>::max());
    return n ? std::optional<int32_t>(static_cast<int32_t>(*n)) : std::nullopt;
}

// The leading digits of a text (as atoi reads a positive number), nullopt when none or too large.
std::optional<int32_t> LeadingNumber(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsDigit(text[n]))
        ++n;
    // No digits leave an empty text, which ParseNumber turns into nullopt. "200 OK" gives 200.
    return ParseNumber(text.substr(0, n));
}

// The request line's URL: after its first blank (or the whole line when it has none but holds
// "://"), cut at the protocol marker.
std::string_view RequestTarget(std::string_view text, std::string_view marker) {
    std::string_view line = text.substr(0, LineEnd(text, 0));
    size_t blank = line.find(' ');
    std::string_view target;
    if (blank != std::string_view::npos)
        target = line.substr(blank + 1);
    else if (line.find("://") != std::string_view::npos)
        target = line;
    // Cutting at the marker and not at the second blank keeps a URL with blanks whole: with marker
    // " HTTP/", "GET /a b HTTP/1.0" gives "/a b". Without a marker the rest of the line is the
    // URL.
    size_t cut = target.find(marker);
    return cut == std::string_view::npos ? target : target.substr(0, cut);
}

// The authority of an absolute URL ("://" before its first '/'), or nullopt.
std::optional<std::string_view> Authority(std::string_view target) {
    size_t sep = target.find("://");
    if (sep == std::string_view::npos || sep > target.find('/')) return std::nullopt;
    std::string_view rest = target.substr(sep + 3);
    return rest.substr(0, rest.find('/'));
}

std::optional<int32_t> PortOf(std::string_view hostAndPort) {
    size_t colon = hostAndPort.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // What follows the first colon must be all digits. 0 and numbers above 65535 count as no port,
    // so GetRequestPort goes on to its next source.
    std::optional<int32_t> port = ParseNumber(hostAndPort.substr(colon + 1));
    if (!port || *port <= 0 || *port > 65535) return std::nullopt;
    return port;
}

// The order matters: Month returns the index plus one.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the pieces of an HTTP date left to right.
class DateReader {
  public:
    explicit DateReader(std::string_view text) : m_s(text) {}

    void SkipBlanks() {
        while (m_i < m_s.size() && IsBlank(m_s[m_i]))
            ++m_i;
    }
    bool Take(char c) {
        // Moves on only when the character matches, so a failed Take leaves the position for the
        // next attempt.
        if (m_i < m_s.size() && m_s[m_i] == c) return ++m_i, true;
        return false;
    }
    bool AtLetter() const { return m_i < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s[m_i])); }
    bool AtDigit() const { return m_i < m_s.size() && IsDigit(m_s[m_i]); }
    std::string_view Word() {
        size_t b = m_i;
        while (AtLetter())
            ++m_i;
        return m_s.substr(b, m_i - b);
    }
    // 1 to 12, or 0.
    int Month() {
        // The whole word is consumed even when it is no month, which is why ParseHttpDate first
        // tries this on a copy. Three letters decide, so "November" reads as "Nov".
        std::string_view word = Word();
        if (word.size() < 3) return 0;
        for (size_t m = 0; m < kMonths.size(); ++m)
            if (EqualsNoCase(word.substr(0, 3), kMonths[m])) return static_cast<int>(m) + 1;
        return 0;
    }
    // Up to `maxDigits` digits; -1 when there are none.
    int Number(size_t maxDigits) {
        size_t b = m_i;
        int n = 0;
        // The digit limit also keeps `n` from overflowing; the callers here ask for 2 or 4.
        while (AtDigit() && m_i - b < maxDigits)
            n = n * 10 + (m_s[m_i++] - '0');
        return m_i == b ? -1 : n;
    }
    // Exactly two digits.
    int TwoDigits() {
        // "9:05:00" fails on its one-digit hour. Of "123" two digits are taken, and the Take(':')
        // that follows in Clock fails.
        size_t b = m_i;
        int n = Number(2);
        return m_i - b == 2 ? n : -1;
    }
    bool Clock(int* h, int* m, int* s) {
        *h = TwoDigits();
        if (*h < 0 || !Take(':')) return false;
        *m = TwoDigits();
        if (*m < 0 || !Take(':')) return false;
        *s = TwoDigits();
        // The outputs may be partly set when this returns false, so they count only on true.
        return *s >= 0 && *h <= 23 && *m <= 59 && *s <= 59;
    }
    // Minutes east of GMT of a numeric zone, 0 for a name or none.
    int ZoneOffset() {
        SkipBlanks();
        int sign = 1;
        if (Take('-'))
            sign = -1;
        else
            Take('+');
        size_t b = m_i;
        int hhmm = Number(4);
        if (m_i - b != 4) return 0;
        // "-0530" gives 530 / 100 * 60 + 530 % 100 = 330, returned as -330. More than 720 minutes
        // is treated as no offset.
        int minutes = hhmm / 100 * 60 + hhmm % 100;
        return minutes > 720 ? 0 : sign * minutes;
    }

  private:
    std::string_view m_s;
    size_t m_i = 0;
};

int FullYear(int year) {
    // 94 becomes 1994 and 29 becomes 2029. The clamp comes after: 30 becomes 1930 and then 1971,
    // and 2050 becomes 2037.
    if (year < 100) year += year < 30 ? 2000 : 1900;
    return std::clamp(year, 1971, 2037);
}

}  // namespace

int32_t FindHeaderEnd(std::string_view text, int32_t* separatorLength) {
    // The first of "\r\n\r\n", "\n\r\n\r", "\n\n" and "\r\r", in one pass: no two of them start
    // at the same place.
    auto is = [&](size_t at, char c) { return at < text.size() && text[at] == c; };
    size_t best = std::string_view::npos, bestLength = 0;
    // Jumps from one line-end character to the next, left to right, so the first match is the
    // earliest separator. In "a\r\n\n" the CR at 1 starts none of the four, the LF at 2 starts
    // "\n\n", and the result is 4 with a separator length of 2.
    for (size_t at = LineEnd(text, 0); at < text.size() && best == std::string_view::npos;
         at = LineEnd(text, at + 1)) {
        char other = text[at] == '\r' ? '\n' : '\r';
        if (is(at + 1, text[at]))
            best = at, bestLength = 2;
        else if (is(at + 1, other) && is(at + 2, text[at]) && is(at + 3, other))
            best = at, bestLength = 4;
    }
    // The result points past the separator, to where a body would start. An end that an int32_t
    // cannot hold is reported as none, and `separatorLength` is left untouched then.
    if (best == std::string_view::npos || best + bestLength > static_cast<size_t>(INT32_MAX)) return -1;
    if (separatorLength) *separatorLength = static_cast<int32_t>(bestLength);
    return static_cast<int32_t>(best + bestLength);
}

int32_t FindHeaderLineEnd(std::string_view text) {
    size_t end = LineEnd(text, 0);
    // A text without a line end gives -1, and so does an empty one; 0 means that the first line is
    // empty.
    return end == text.size() || end > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int32_t>(end);
}

size_t FindNoCase(std::string_view range, std::string_view name, size_t from) {
    // Must come before `last` is computed: the sizes are unsigned, and a longer name would wrap
    // the difference to a huge number.
    if (name.size() > range.size()) return std::string_view::npos;
    if (name.empty()) return from <= range.size() ? from : std::string_view::npos;
    // The page scanner asks this of every link, and header values are short too: a plain loop
    // beats a call of memchr for every candidate byte.
    const char lower = LowerChar(name[0]), upper = UpperChar(name[0]);
    const size_t last = range.size() - name.size();
    // A `from` past `last` skips the loop and gives npos.
    for (size_t at = from; at <= last; ++at) {
        if (range[at] != lower && range[at] != upper) continue;
        size_t i = 1;
        while (i < name.size() && LowerChar(range[at + i]) == LowerChar(name[i]))
            ++i;
        if (i == name.size()) return at;
    }
    return std::string_view::npos;
}

namespace {

// The first value of the lines a walk visits (`walk(visit)` calls `visit(lineStart, valueStart)`).
template <class Walk>
bool FirstValue(std::string_view header, Walk walk, std::string* value) {
    bool found = false;
    walk([&](size_t, size_t valueStart) {
        // `value` may be null when the caller only asks whether the field is there.
        if (value) *value = FieldValue(header, valueStart);
        found = true;
        // Returning false ends the walk at the first match.
        return false;
    });
    // A missing field clears the output, so nothing from an earlier call stays in it.
    if (!found && value) value->clear();
    return found;
}

// Whether any line a walk visits holds `token`.
template <class Walk>
bool AnyHolds(std::string_view header, Walk walk, std::string_view token) {
    bool holds = false;
    walk([&](size_t, size_t valueStart) {
        // The token matches anywhere in the value, as a substring. The walk goes on to later lines
        // of the same name until one holds it.
        holds = FindNoCase(FieldValue(header, valueStart), token) != std::string_view::npos;
        return !holds;
    });
    return holds;
}

}  // namespace

// One field is found by one scan: finding every line first would cost more.
bool GetHeaderValue(std::string_view name, std::string_view text, std::string* value) {
    std::string_view header = HeaderPart(text);
    return FirstValue(
        header, [&](auto visit) { ForEachNamedLine(header, name, visit); }, value);
}

std::vector<std::string> GetHeaderValues(std::string_view name, std::string_view text) {
    std::string_view header = HeaderPart(text);
    std::vector<std::string> values;
    ForEachNamedLine(header, name, [&](size_t, size_t valueStart) {
        values.push_back(FieldValue(header, valueStart));
        // Goes on through the whole header, so the values come in line order, empty ones included.
        return true;
    });
    return values;
}

bool HeaderHolds(std::string_view name, std::string_view token, std::string_view text) {
    std::string_view header = HeaderPart(text);
    return AnyHolds(
        header, [&](auto visit) { ForEachNamedLine(header, name, visit); }, token);
}

HeaderFields::HeaderFields(std::string_view text) : m_header(HeaderPart(text)) {
    // Finding the line ends is the costly part; done once here, it leaves later lookups only the
    // line beginnings to compare.
    for (size_t line = 0; line < m_header.size(); line = NextLine(m_header, LineEnd(m_header, line)))
        m_lines.push_back(line);
}

template <class Visit>
void HeaderFields::ForEachNamed(std::string_view name, Visit visit) const {
    // Same guard as in ForEachNamedLine, as IsNamed reads the first character of the name.
    if (name.empty()) return;
    for (size_t line : m_lines)
        if (IsNamed(m_header, line, name) && !visit(line, line + name.size())) return;
}

bool HeaderFields::Get(std::string_view name, std::string* value) const {
    return FirstValue(
        m_header, [&](auto visit) { ForEachNamed(name, visit); }, value);
}

bool HeaderFields::Holds(std::string_view name, std::string_view token) const {
    return AnyHolds(
        m_header, [&](auto visit) { ForEachNamed(name, visit); }, token);
}

bool RemoveHeaderLine(std::string_view name, std::string& text) {
    std::string_view header = HeaderPart(text);
    size_t from = 0, to = 0;
    ForEachNamedLine(header, name, [&](size_t line, size_t valueStart) {
        from = line;
        // Called for `to` alone, so that continuation lines are erased with their field; the value
        // is dropped.
        FieldValue(header, valueStart, &to);
        return false;
    });
    // Both are still 0 when no line matched. A matched line holds at least its name, so `to` is
    // then greater.
    if (to == from) return false;
    // The header starts where `text` does, so its offsets fit here. The erase makes the `header`
    // view stale; it must not be read afterwards.
    text.erase(from, to - from);
    return true;
}

int RemoveHeaderLines(std::span<const std::string_view> names, std::string& text) {
    std::string_view header = HeaderPart(text);
    std::string kept;
    size_t copied = 0;
    int removed = 0;
    for (size_t line = 0; line < header.size();) {
        size_t end = LineEnd(header, line);
        // A lone CR may make a header end where a line goes: the lines are removed one at a time.
        if (end + 1 < header.size() && header[end] == '\r' && header[end + 1] != '\n') {
            // Starts over from the beginning: `text` has not been changed yet and `kept` is
            // dropped, so lines already counted in `removed` are not counted twice.
            int count = 0;
            for (std::string_view name : names)
                while (RemoveHeaderLine(name, text))
                    ++count;
            return count;
        }
        size_t next = NextLine(header, end);
        bool named = std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            return !name.empty() && header.size() - line >= name.size() &&
                   EqualsNoCase(header.substr(line, name.size()), name);
        });
        if (named) {
            // Its folded continuation lines go with it.
            while (next < header.size() && IsBlank(header[next]))
                next = NextLine(header, LineEnd(header, next));
            if (kept.empty()) kept.reserve(text.size());
            // Copies what lies between the last removed line and this one. Removing "B:" from "A:
            // 1\nB: 2\nC: 3\n\n" copies the first 5 characters and sets `copied` to 10; the append
            // after the loop brings the rest.
            kept.append(text, copied, line - copied);
            copied = next;
            ++removed;
        }
        line = next;
    }
    if (removed == 0) return 0;
    // Taken from `text` and not from `header`, so a body behind the header is kept.
    kept.append(text, copied);
    text = std::move(kept);
    return removed;
}

bool GetRequestPath(std::string_view text, std::string* path, std::string_view marker) {
    std::string_view target = RequestTarget(text, marker);
    if (Authority(target)) {
        size_t rest = target.find("://") + 3;
        size_t slash = target.find('/', rest);
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    }
    *path = Trim(target);
    return !path->empty();
}

bool GetRequestScheme(std::string_view text, std::string* scheme, std::string_view marker) {
    std::string_view target = RequestTarget(text, marker);
    bool absolute = Authority(target).has_value();
    if (absolute)
        *scheme = ToLower(Trim(target.substr(0, target.find("://") + 3)));
    else
        *scheme = target.find('/') != std::string_view::npos ? "http://" : "";
    return absolute;
}

bool RequestUrlNamesUser(std::string_view text, std::string_view marker) {
    std::optional<std::string_view> authority = Authority(RequestTarget(text, marker));
    return authority && authority->find('@') != std::string_view::npos;
}

bool GetRequestHost(std::string_view text, std::string* host, std::string_view marker) {
    std::string value;
    // The Host line comes before the URL here; an absent or empty one falls back to the URL's
    // authority. The port is cut off below, so "Example:8080" gives "example".
    if (!GetHeaderValue("Host:", text, &value) || value.empty()) {
        std::optional<std::string_view> authority = Authority(RequestTarget(text, marker));
        value = authority ? std::string(*authority) : std::string();
    }
    std::string_view name(value);
    *host = ToLower(Trim(name.substr(0, name.find(':'))));
    return !host->empty();
}

// Sources in order: a "Port:" line, the URL's authority, the Host line, then the default. One that
// holds no valid port is passed over.
int32_t GetRequestPort(std::string_view text, std::string_view marker, int32_t defaultPort) {
    std::string value;
    if (GetHeaderValue("Port:", text, &value)) {
        std::optional<int32_t> port = ParseNumber(value);
        if (port && *port > 0 && *port <= 65535) return *port;
    }
    if (std::optional<std::string_view> authority = Authority(RequestTarget(text, marker)))
        if (std::optional<int32_t> port = PortOf(*authority)) return *port;
    if (GetHeaderValue("Host:", text, &value))
        if (std::optional<int32_t> port = PortOf(value)) return *port;
    return defaultPort;
}

std::string GetMethod(std::string_view text) {
    std::string_view line = text.substr(0, LineEnd(text, 0));
    // A line without a blank is returned whole.
    return std::string(Trim(line.substr(0, line.find(' '))));
}

int32_t GetStatusCode(std::string_view text) {
    if (!text.starts_with("HTTP/") && !text.starts_with("http/")) return -1;
    std::string_view line = text.substr(0, LineEnd(text, 0));
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return -1;
    std::optional<int32_t> code = LeadingNumber(line.substr(blank + 1));
    // The code must be above 100, so "HTTP/1.1 100 Continue" gives -1, as does a line without a
    // number.
    return code && *code > 100 ? *code : -1;
}

int64_t GetContentLength(std::string_view text) {
    std::string value;
    if (!GetHeaderValue("Content-Length:", text, &value)) return -1;
    // A value that is not one plain number gives the same -1 as a missing line. That includes "42,
    // 42", which CheckHeader accepts.
    return ParseCount(value, std::numeric_limits<int64_t>::max()).value_or(-1);
}

bool ParseHttpDate(std::string_view text, CTime* time) {
    DateReader r(Trim(text));
    int day = -1, month = 0, year = -1, h = 0, m = 0, s = 0, offset = 0;
    if (r.AtLetter()) {
        // Looks ahead on a copy, so a month in first place stays unread for the asctime branch.
        DateReader probe = r;
        if (probe.Month() == 0) {  // a weekday first
            r.Word();
            r.Take(',');
        }
        r.SkipBlanks();
    }
    // After a weekday, a letter tells asctime ("Sun Nov  6 08:49:37 1994") from the forms that go
    // on with the day ("Sun, 06 Nov 1994", "Sunday, 06-Nov-94").
    if (r.AtLetter()) {  // asctime: month, day, clock, year
        month = r.Month();
        r.SkipBlanks();
        day = r.Number(2);
        r.SkipBlanks();
        if (!r.Clock(&h, &m, &s)) return false;
        r.SkipBlanks();
        year = r.Number(4);
    } else {  // RFC 1123 (blanks) or RFC 850 (hyphens)
        day = r.Number(2);
        if (r.Take('-')) {
            month = r.Month();
            if (!r.Take('-')) return false;
        } else {
            r.SkipBlanks();
            month = r.Month();
            r.SkipBlanks();
        }
        year = r.Number(4);
        r.SkipBlanks();
        if (!r.Clock(&h, &m, &s)) return false;
        // Subtracted below to reach GMT: 08:49:37 +0100 is 60 minutes east and becomes 07:49:37.
        offset = r.ZoneOffset();
    }
    // Pieces that could not be read arrive as 0 or -1 and are caught here. `time` is not written
    // on any false return.
    if (month == 0 || day < 1 || day > 31 || year < 0) return false;
    *time = CTime(FullYear(year), month, day, h, m, s) - CTimeSpan(static_cast<int64_t>(offset) * 60);
    return true;
}

CTime ToGmtFields(CTime time) {
    struct tm t = {};
    time_t tt = static_cast<time_t>(time.GetTime());
    gmtime_r(&tt, &t);
    // Builds the time from GMT's calendar fields as if they were its own, the form FormatHttpDate
    // expects. The result is for printing and for comparing with parsed dates, not a true instant.
    return CTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

CTime FromGmtFields(CTime time) {
    struct tm t = time.Local();
    // The reverse of ToGmtFields: timegm reads the fields as GMT and gives the true instant.
    return CTime(static_cast<int64_t>(timegm(&t)));
}

std::string FormatHttpDate(CTime gmtFields) {
    // "GMT" is fixed text and nothing is converted, so the fields must already be in GMT.
    return gmtFields.Format("%a, %d %b %Y %H:%M:%S GMT");
}

std::string CanonicalPath(std::string_view path) {
    std::string out(path);
    size_t lastSlash = out.rfind('/');
    if (lastSlash != std::string::npos) {
        // Only a '?' after the last '/' starts the cut: "/a?x=/b?c" becomes "/a?x=/b".
        size_t query = out.find('?', lastSlash);
        if (query != std::string::npos) out.resize(query);
    }
    for (size_t from = 0;;) {
        size_t up = out.find("/../", from);
        // A "/../" at the very start has no segment above it to remove, so it stays and ends the
        // loop.
        if (up == std::string::npos || up == 0) break;
        size_t segment = out.rfind('/', up - 1);
        if (segment == std::string::npos) break;
        // Removes the segment and the "../" behind it but keeps the '/' before it: in "/a/b/../c",
        // up is 4 and segment 2, so 5 characters go from 3 on, leaving "/a/c".
        out.erase(segment + 1, up + 4 - (segment + 1));
        // Steps back because the kept '/' may now begin another match: "/a/b/../../c" becomes
        // "/a/../c", with "/../" at 2.
        from = segment > 0 ? segment - 1 : 0;
    }
    for (size_t dot = out.find("/./"); dot != std::string::npos; dot = out.find("/./", dot))
        out.erase(dot, 2);
    return out;
}

}  // namespace http
