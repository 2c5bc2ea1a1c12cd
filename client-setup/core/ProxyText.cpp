/*
 * Reads and edits single parts of the proxy text by searching for their markers, without parsing
 * the whole into a structure. TakePart and UnmarkedPart pick where a part starts and leave the cut
 * into host and port to Split; SetProxyPart changes the caller's string in place.
 */
#include "client-setup/core/ProxyText.h"

#include "platform/Format.h"

namespace proxy_text {
namespace {

// No digits give 0, and so does a number above 65535; leaving at that point also keeps `value`
// from overflowing.
int LeadingNumber(std::string_view text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 65535) return 0;
    }
    return static_cast<int>(value);
}

HostPort Split(std::string_view taken) {
    size_t colon = taken.find(':');
    if (colon == std::string_view::npos) {
        size_t end = taken.find(';');
        return {std::string(taken.substr(0, end)), 0};
    }
    return {std::string(taken.substr(0, colon)), LeadingNumber(taken.substr(colon + 1))};
}

}  // namespace

std::optional<HostPort> TakePart(std::string_view text, std::string_view marker, bool useWhole) {
    size_t at = text.find(marker);
    // Split gets everything after the marker, later parts included: from "a:80;socks=b:1080" it
    // takes "a" and 80, as the number ends at the ";".
    if (at != std::string_view::npos) return Split(text.substr(at + marker.size()));
    if (!useWhole) return std::nullopt;
    return Split(text);
}

// A replaced part moves to the end. Setting "socks=" to c and 1081 in "socks=b:1080;http=a:80"
// first leaves "http=a:80", then gives "http=a:80;socks=c:1081".
void SetProxyPart(std::string& text, std::string_view marker, const std::string& host, int port) {
    size_t at = text.find(marker);
    if (at != std::string::npos) {
        size_t semicolon = text.find(';', at);
        text.erase(at, semicolon == std::string::npos ? std::string::npos : semicolon - at + 1);
        // Blanks and the ";" left at either end go, as the example of a socks part last shows.
        size_t first = text.find_first_not_of(" \t;");
        size_t last = text.find_last_not_of(" \t;");
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    // An empty host therefore just removes the part.
    if (host.empty()) return;
    if (!text.empty()) text += ";";
    text += std::string(marker) + host + ":" + std::to_string(port);
}

std::optional<HostPort> UnmarkedPart(std::string_view text) {
    std::string_view first = text.substr(0, text.find(';'));
    if (Trim(first).empty() || first.find('=') != std::string_view::npos) return std::nullopt;
    return Split(first);
}

bool IsPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    // A leading "-" could be taken for an option on a command line.
    return host.front() != '-';
}

}  // namespace proxy_text
