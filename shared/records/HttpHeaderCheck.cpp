/*
 * Walks a header line by line and stops at the first fault. A line loses its ending, then is
 * tested for stray CRs, then for control bytes, then, past the start line, as a field. One
 * optional length lives in CheckHeader and goes down through CheckFieldLine to MergeLengths, so
 * lengths on separate lines and in one comma list are compared alike. UseCrLfLineEnds is a
 * separate rewrite that tests nothing.
 */
#include "shared/records/HttpHeaderCheck.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/Format.h"

namespace http {
namespace {

// More digits could not be held; no real body comes near.
constexpr size_t kMaxLengthDigits = 18;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsControl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool IsTokenChar(char c) {
    // isalnum is undefined for negative values, which a plain char of 0x80 or more can be.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Each element of a Content-Length value ("42" or "42, 42") merged into `length`.
HeaderFault MergeLengths(std::string_view value, std::optional<int64_t>& length) {
    // A trailing comma leaves an empty element for the next turn, so "42," is refused.
    for (;;) {
        size_t comma = value.find(',');
        std::string_view element = TrimBlanks(value.substr(0, comma));
        if (element.empty() || element.size() > kMaxLengthDigits ||
            !std::all_of(element.begin(), element.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return HeaderFault::badContentLength;
        // Cannot overflow: the size test above admits at most 18 digits, and int64_t holds any
        // such number.
        int64_t n = 0;
        for (char c : element)
            n = n * 10 + (c - '0');
        // Compared as numbers, so "042" agrees with "42".
        if (length && *length != n) return HeaderFault::conflictingLengths;
        length = n;
        if (comma == std::string_view::npos) return HeaderFault::none;
        value.remove_prefix(comma + 1);
    }
}

HeaderFault CheckFieldLine(std::string_view line, MessageKind kind, std::optional<int64_t>& length) {
    // front() needs a non-empty line; CheckHeader leaves its loop on an empty one before calling
    // here.
    if (IsBlank(line.front())) return HeaderFault::foldedLine;
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    if (kind == MessageKind::request) {
        if (colon == std::string_view::npos || name.empty() ||
            !std::all_of(name.begin(), name.end(), IsTokenChar))
            return HeaderFault::badFieldName;
    } else if (colon != std::string_view::npos && (name.empty() || IsBlank(name.back()))) {
        return HeaderFault::badFieldName;
    }
    if (colon == std::string_view::npos || !EqualsNoCase(name, "Content-Length")) return HeaderFault::none;
    return MergeLengths(line.substr(colon + 1), length);
}

}  // namespace

HeaderCheck CheckHeader(std::string_view header, MessageKind kind) {
    HeaderCheck check;
    std::optional<int64_t> length;
    bool startLine = true;
    for (size_t pos = 0; pos < header.size() && check.IsSound();) {
        size_t lf = header.find('\n', pos);
        size_t next = lf == std::string_view::npos ? header.size() : lf + 1;
        std::string_view line = header.substr(pos, next - pos);
        // At most one LF and one CR go. Of "a\r\r\n" the line "a\r" stays, and the CR test below
        // finds it.
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = next;
        if (line.empty()) {
            // Only the header's last line may be empty.
            if (startLine || next != header.size()) check.fault = HeaderFault::emptyLineInside;
            break;
        }
        // A request line has no tabs; a status line's reason and field values may.
        bool requestLine = startLine && kind == MessageKind::request;
        // Tested before the control bytes, since a CR is one too and would be reported as such.
        if (line.find('\r') != std::string_view::npos) {
            check.fault = HeaderFault::bareCarriageReturn;
        } else if (std::any_of(line.begin(), line.end(),
                               [&](char c) { return IsControl(c) && (c != '\t' || requestLine); })) {
            check.fault = HeaderFault::controlCharacter;
        } else if (!startLine) {
            check.fault = CheckFieldLine(line, kind, length);
        }
        startLine = false;
    }
    // A faulty header keeps -1 even when a length was read before the fault.
    if (check.IsSound() && length) check.contentLength = *length;
    return check;
}

void UseCrLfLineEnds(std::string& header) {
    // Looks for the first LF without a CR before it; with none, the header is left as it is,
    // uncopied.
    size_t lf = header.find('\n');
    while (lf != std::string::npos && lf > 0 && header[lf - 1] == '\r')
        lf = header.find('\n', lf + 1);
    if (lf == std::string::npos) return;
    std::string out;
    out.reserve(header.size() + 64);
    for (size_t i = 0; i < header.size(); ++i) {
        // Looks back in the input, not in `out`: "a\n\n" becomes "a\r\n\r\n".
        if (header[i] == '\n' && (i == 0 || header[i - 1] != '\r')) out.push_back('\r');
        out.push_back(header[i]);
    }
    header = std::move(out);
}

}  // namespace http
