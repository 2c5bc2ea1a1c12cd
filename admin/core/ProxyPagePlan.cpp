#include "admin/core/ProxyPagePlan.h"

#include <algorithm>

#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"

namespace {

template <class Class>
bool Is(const CProxy& proxy) {
    return dynamic_cast<const Class*>(&proxy) != nullptr;
}

struct ClassPages {
    bool (*is)(const CProxy&);
    std::vector<PlannedPage> pages;  // parents count from the first service page
};

// Derived classes before their bases: an FTP service is a TCP mapping too.
const std::vector<ClassPages>& Table() {
    static const std::vector<ClassPages> table = {
        {Is<CSocksProxy>, {{285, "SOCKS Login", -1}}},
        {Is<CFTPProxy>, {{290, "FTP Settings", -1}}},
        {Is<CWWWProxy>, {{312, "WWW", -1}, {313, "Content Filtering", 0}, {170, "Cascaded Proxy", 0}}},
        {Is<CPOP3Proxy>, {{289, "POP3 Settings", -1}}},
        {Is<CTelnetProxy>, {{288, "Telnet Settings", -1}}},
        {Is<CTCPMapProxy>, {{287, "TCP Mapping", -1}}},
        {Is<CTCPRangeMapProxy>, {{310, "Mapping", -1}}},
        {Is<CDNSProxy>, {{293, "DNS Mapping", -1}}},
        {Is<CUDPMapProxy>, {{292, "UDP Mapping", -1}}},
        {Is<CUDPRangeMapProxy>, {{311, "Mapping", -1}}},
        {Is<CDHCPProxy>, {}},
    };
    return table;
}

std::string& RememberedCaption() {
    static std::string caption;
    return caption;
}

}  // namespace

ProxyTraits ProxyTraits::Of(const CProxy& proxy) {
    CProxy::Traits traits = proxy.GetTraits();
    return {traits[0] != 0, traits[1] != 0, traits[2] != 0, traits[3] != 0, traits[4] != 0};
}

std::vector<PlannedPage> ServicePagesOf(const CProxy& proxy) {
    for (const ClassPages& entry : Table())
        if (entry.is(proxy)) return entry.pages;
    return {};
}

std::vector<PlannedPage> PagesOf(const CProxy& proxy) {
    ProxyTraits traits = ProxyTraits::Of(proxy);
    std::vector<PlannedPage> pages = {{proxy_page::kGeneral, "General", -1}};
    if (traits.bindingPage) pages.push_back({proxy_page::kBinding, "Binding", -1});
    int first = static_cast<int>(pages.size());
    for (PlannedPage page : ServicePagesOf(proxy)) {
        if (page.parent >= 0) page.parent += first;
        pages.push_back(page);
    }
    pages.push_back({proxy_page::kUsers, "Users", -1});
    pages.push_back({proxy_page::kGroups, "Groups", -1});
    if (traits.ipRangesPage) pages.push_back({proxy_page::kIPRanges, "IP Ranges", -1});
    pages.push_back({proxy_page::kLogging, "Logging", -1});
    return pages;
}

void CProxyPageMemory::Remember(const std::string& caption) {
    RememberedCaption() = caption;
}

const std::string& CProxyPageMemory::Caption() {
    return RememberedCaption();
}

int CProxyPageMemory::StartPage(const std::vector<std::string>& captions, bool bindingPage) {
    const std::string& remembered = RememberedCaption();
    auto found = std::find(captions.begin(), captions.end(), remembered);
    if (!remembered.empty() && found != captions.end()) return static_cast<int>(found - captions.begin());
    return remembered.empty() ? 0 : 1 + (bindingPage ? 1 : 0);
}
