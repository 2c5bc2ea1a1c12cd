/*
 * Decodes, checks and escapes the text that the proxy's own pages take from a request or put into
 * their HTML. ReadFormField and PlainFileName cut the raw text at its separators first, decode the
 * part they want once and then judge the decoded bytes, so what they test is what the caller gets.
 * The functions share no state.
 */
#include "engine/http/OwnPageInput.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace www {

namespace {

// The value 0 to 15 of a hex digit in either case; -1 tells PercentDecode that the escape is
// broken.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool IsControl(char c) {
    // Unsigned, because a byte from 0x80 up (UTF-8 text) would be negative as a signed char and
    // count as below 0x20.
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusIsBlank) {
            out += ' ';
            continue;
        }
        // Both digits must lie inside the text: "%41" gives 4 and 1, so 4 * 16 + 1 = 65, 'A',
        // while "%4" at the end is copied as it stands.
        int high = c == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += c;
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        // The decoded byte is not looked at again, so "%2541" gives "%41" and no further.
        i += 2;
    }
    return out;
}

std::optional<std::string> ReadFormField(std::string_view body, std::string_view name) {
    size_t start = 0;
    // After the last pair, start is body.size() + 1, which ends the loop; an empty body still
    // gives one empty pair.
    while (start <= body.size()) {
        size_t end = std::min(body.find('&', start), body.size());
        std::string_view pair = body.substr(start, end - start);
        size_t equals = pair.find('=');
        // Without '=' the whole pair is the key and its value is empty. The first pair with the
        // name wins; later duplicates are not read.
        std::string key = PercentDecode(pair.substr(0, equals), true);
        if (key == name) {
            std::string_view raw =
                equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
            std::string value = PercentDecode(raw, true);
            // The limit counts decoded bytes: 1023 escaped characters take 3069 bytes in the body
            // and still fit.
            if (value.size() > kMaxFormField) return std::nullopt;
            return value;
        }
        start = end + 1;
    }
    return std::string();
}

std::string SafeRedirectTarget(const std::string& url, const std::string& fallback) {
    bool schemeKnown = StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
                       StartsWithNoCase(url, "ftp://");
    // Without "://" this wraps round to 2, which does no harm: schemeKnown is false then and
    // settles hasHost.
    size_t host = url.find("://") + 3;
    bool hasHost = schemeKnown && host < url.size() && url[host] != '/';
    // A CR or LF in the target could end a header line early, so one such byte rejects the whole
    // URL.
    bool clean = std::none_of(url.begin(), url.end(), [](char c) { return IsControl(c) || c == ' '; });
    return hasHost && clean ? url : fallback;
}

std::optional<std::string> PlainFileName(std::string_view encoded) {
    // The query goes before decoding, so that an escaped "%3F" stays part of the name; '+' is
    // kept, since this is a path and not a form.
    std::string name = PercentDecode(encoded.substr(0, encoded.find('?')), false);
    bool unsafe = name.empty() || name.find("..") != std::string::npos ||
                  name.find_first_of("/\\") != std::string::npos ||
                  std::any_of(name.begin(), name.end(), IsControl);
    if (unsafe) return std::nullopt;
    return name;
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

const char* ContentTypeOf(std::string_view name) {
    static constexpr std::pair<std::string_view, const char*> kTypes[] = {
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},   {".zip", "application/zip"},
        {".html", "text/html"}, {".htm", "text/html"},   {".text", "text/plain"}, {".txt", "text/plain"},
    };
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string_view extension = name.substr(dot);
    // The sizes are compared first, so ".htm" cannot match as a prefix of ".html", and strncasecmp
    // stays inside the view, which need not end in a NUL.
    for (const auto& [known, type] : kTypes)
        if (extension.size() == known.size() &&
            strncasecmp(extension.data(), known.data(), known.size()) == 0)
            return type;
    return "application/octet-stream";
}

}  // namespace www
