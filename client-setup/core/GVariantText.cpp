/*
 * Reads and writes GVariant text for strings and string arrays. Both parsers trim the text and
 * move one position through it with StringAt, and give nullopt unless the value reaches exactly to
 * the end. The quoting functions produce single-quoted text that these parsers read back.
 */
#include "client-setup/core/GVariantText.h"

#include "platform/Format.h"

namespace gvariant_text {
namespace {

// A quoted string at `at`: its text, and `at` moved past its closing quote.
std::optional<std::string> StringAt(std::string_view text, size_t& at) {
    // `at` moves only on success; on nullopt the caller's position is unchanged.
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return std::nullopt;
    char quote = text[at];
    std::string value;
    for (size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == quote) {
            at = i + 1;
            return value;
        }
        if (c == '\\') {
            if (++i >= text.size()) return std::nullopt;
            char e = text[i];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        }
        value += c;
    }
    return std::nullopt;
}

void SkipBlanks(std::string_view text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t'))
        ++at;
}

}  // namespace

std::optional<std::string> ParseString(std::string_view text) {
    text = Trim(text);
    size_t at = 0;
    auto value = StringAt(text, at);
    // Text left after the closing quote is refused: for 'a' 'b' the position stops at 3 of 7.
    if (!value || at != text.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> ParseStrings(std::string_view text) {
    text = Trim(text);
    if (text.substr(0, 3) == "@as") text = Trim(text.substr(3));
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::vector<std::string> values;
    size_t at = 1;
    SkipBlanks(text, at);
    // Indexing is in range here: the last character is "]", and SkipBlanks stops there at the
    // latest.
    if (text[at] == ']') return at + 1 == text.size() ? std::optional(values) : std::nullopt;
    for (;;) {
        auto value = StringAt(text, at);
        if (!value) return std::nullopt;
        values.push_back(std::move(*value));
        // For ['a', 'b'] the position goes from 1 to 4 (the comma), 6 (the second quote), 9 (the
        // bracket), and 10 is the size. A trailing comma fails, since StringAt then meets the
        // bracket.
        SkipBlanks(text, at);
        if (at >= text.size()) return std::nullopt;
        if (text[at] == ']') return at + 1 == text.size() ? std::optional(values) : std::nullopt;
        if (text[at] != ',') return std::nullopt;
        ++at;
        SkipBlanks(text, at);
    }
}

std::string QuoteString(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // The quote and the backslash get a backslash before them, so it's becomes 'it\'s'.
        if (c == '\'' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "'";
}

std::string QuoteStrings(const std::vector<std::string>& texts) {
    // A bare [] gives GVariant no element type to infer, so the type is written out.
    if (texts.empty()) return "@as []";
    std::string quoted = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        quoted += (i ? ", " : "") + QuoteString(texts[i]);
    return quoted + "]";
}

}  // namespace gvariant_text
