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
    if (scheme == std::string_view::npos) return PlainHost(url);
    std::string_view rest = url.substr(scheme + 3);
    return PlainHost(rest.substr(0, rest.find_first_of("/\\")));
}

std::string SiteKeyOf(const std::string& host, const std::vector<std::string>& reservedHosts) {
    if (std::find(reservedHosts.begin(), reservedHosts.end(), host) != reservedHosts.end()) return host;
    if (IsDottedIpv4(host)) return host;
    if (std::count(host.begin(), host.end(), '.') <= 1) return host;
    std::string key = host.substr(LastLabels(host, 2));
    if (LooksLikeCountryDomain(key)) key = host.substr(LastLabels(host, 3));
    return key;
}
