#include "engine/ftpwire/FtpUrl.h"

#include <charconv>

#include "platform/Format.h"

namespace ftp {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool HasLineBreakOrNul(std::string_view text) {
    // The length is given because a view built from the bare literal would end before its NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsSoundHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[')
        return host.size() > 2 && host.back() == ']' &&
               host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdefABCDEF:.") ==
                   std::string_view::npos;
    for (char c : host)
        if (!IsHostChar(c)) return false;
    return true;
}

// "host[:port]": false for a port that is not 1-65535; an empty port is the default.
bool SplitAuthority(std::string_view text, std::string& host, int& port) {
    // In "[::1]" a ']' follows the last colon, so there is no port; in "[::1]:2121" none does, and
    // the port is 2121.
    size_t colon = text.rfind(':');
    // A bracketed IPv6 address holds colons of its own.
    if (colon != std::string_view::npos && text.find(']', colon) != std::string_view::npos)
        colon = std::string_view::npos;
    host = std::string(text.substr(0, colon));
    // `port` is left untouched here, so the caller's default of 21 stands.
    if (colon == std::string_view::npos || colon + 1 == text.size()) return true;
    std::string_view digits = text.substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first non-digit, so "21x" fails the end check; it also reads a minus
    // sign, which the range check refuses.
    return error == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%41" gives 4 and 1, thus byte 65, 'A'. A '%' with fewer than two characters behind it
        // is copied as it is.
        int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string PercentEncodePath(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (IsHostChar(c) || c == '~' || c == '/')
            out += c;
        else
            out += Format("%%%02X", static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<FtpUrl> ParseFtpUrl(std::string_view url) {
    constexpr std::string_view kScheme = "ftp://";
    if (url.size() < kScheme.size() || !EqualsNoCase(url.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    url.remove_prefix(kScheme.size());
    FtpUrl parsed;
    size_t slash = url.find('/');
    parsed.site = std::string(url.substr(0, slash));
    parsed.rawPath = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    std::string_view site = parsed.site;
    std::string_view authority = site;
    if (size_t at = site.rfind('@'); at != std::string_view::npos) {
        std::string_view userInfo = site.substr(0, at);
        authority = site.substr(at + 1);
        size_t colon = userInfo.find(':');
        parsed.hasUser = true;
        parsed.user = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            parsed.hasPassword = true;
            parsed.password = PercentDecode(userInfo.substr(colon + 1));
        }
    }
    std::string host;
    if (!SplitAuthority(authority, host, parsed.port)) return std::nullopt;
    parsed.host = PercentDecode(host);
    parsed.path = PercentDecode(parsed.rawPath);
    if (!IsSoundHost(parsed.host)) return std::nullopt;
    // The host is not in this list because IsSoundHost already admits none of these characters.
    for (const std::string* part : {&parsed.user, &parsed.password, &parsed.path})
        if (HasLineBreakOrNul(*part)) return std::nullopt;
    return parsed;
}

}  // namespace ftp
