/*
 * Reduces the host named in a logged URL or connect event to the key it is counted under.
 * HostOfUrl cuts the host out and passes it through PlainHost, which drops the port and lowers the
 * case. SiteKeyOf expects that plain form: it compares reserved names exactly and would take a
 * port for part of the last label.
 */
#include "engine/reports/SiteKey.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Older engines wrote a request as "http:// host" (and a tunnel as " host"); no host holds a blank.
std::string_view WithoutBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Two or more colons without brackets mean a bare IPv6 address, which stays whole; "[::1]:80"
// becomes "[::1]" and "host:80" becomes "host".
std::string_view WithoutPort(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        return close == std::string_view::npos ? host : host.substr(0, close + 1);
    }
    size_t colon = host.find(':');
    if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
        return host.substr(0, colon);
    return host;
}

bool IsDottedIpv4(const std::string& host) {
    in_addr address;
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Index where the last `labels` labels of the host begin.
size_t LastLabels(const std::string& host, int labels) {
    size_t at = host.size();
    for (int n = 0; n < labels; ++n) {
        if (at == 0) return 0;
        size_t dot = host.rfind('.', at - 1);
        if (dot == std::string::npos) return 0;
        at = dot;
    }
    return at + 1;
}

bool LooksLikeCountryDomain(std::string_view two) {
    if (two.size() == 5 && two[2] == '.') return true;
    return two.size() == 6 && two[3] == '.' && (two.starts_with("com.") || two.starts_with("net."));
}

}  // namespace

std::string PlainHost(std::string_view host) {
    return Lower(WithoutPort(host));
}

std::string HostOfUrl(std::string_view url) {
    size_t scheme = url.find("://");
    std::string_view host = url;
    if (scheme != std::string_view::npos) {
        std::string_view rest = url.substr(scheme + 3);
        host = rest.substr(0, rest.find_first_of("/\\"));
    }
    return PlainHost(WithoutBlanks(host));
}

std::string SiteKeyOf(const std::string& host, const std::vector<std::string>& reservedHosts) {
    if (std::find(reservedHosts.begin(), reservedHosts.end(), host) != reservedHosts.end()) return host;
    if (IsDottedIpv4(host)) return host;
    if (std::count(host.begin(), host.end(), '.') <= 1) return host;
    std::string key = host.substr(LastLabels(host, 2));
    if (LooksLikeCountryDomain(key)) key = host.substr(LastLabels(host, 3));
    return key;
}
