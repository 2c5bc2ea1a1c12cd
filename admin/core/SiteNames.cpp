#include "admin/core/SiteNames.h"

#include "platform/Format.h"

namespace trevallo {

std::string NormaliseSiteName(std::string_view text) {
    if (size_t scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
    return std::string(text.substr(0, text.find('/')));
}

bool NamesMakerInformationHost(std::string_view address) {
    std::string site = ToLower(NormaliseSiteName(Trim(address)));
    std::string_view host = site;
    // A login before the host, a port or the root's dot after it name the same host.
    if (size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    host = Trim(host.substr(0, host.find(':')));
    while (host.ends_with('.'))
        host.remove_suffix(1);
    if (!host.ends_with(kMakerInformationHost)) return false;
    return host.size() == kMakerInformationHost.size() ||
           host[host.size() - kMakerInformationHost.size() - 1] == '.';
}

}  // namespace trevallo
