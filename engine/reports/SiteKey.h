// The host a logged URL names and the site key a host is counted under in the web-usage reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The host of a URL ("scheme://host/..."), or the whole text when it has no "://"; lower-case,
// without a port or blanks around it, so one site keeps one key whether a URL or a Server Connect
// event named it.
std::string HostOfUrl(std::string_view url);
// The host lower-case and without its port.
std::string PlainHost(std::string_view host);
// The key of a plain host: itself for a reserved name, a dotted IPv4 address or a name of at most
// two labels; else its last two labels, or three when the two look like a second-level country
// domain ("co.uk", "com.au", "net.au").
std::string SiteKeyOf(const std::string& host, const std::vector<std::string>& reservedHosts);
