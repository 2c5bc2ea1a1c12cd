/*
 * Builds the page list of a service's settings dialog and picks the page it opens on. PagesOf puts
 * the service's own pages between fixed ones, while CProxyPageMemory keeps one caption shared by
 * all dialogs, since page positions differ between services.
 */
#include "admin/core/ProxyPagePlan.h"

#include <algorithm>

#include "admin/core/ProxyPageRules.h"
#include "shared/records/Proxy.h"

namespace {

std::string& RememberedCaption() {
    static std::string caption;
    return caption;
}

}  // namespace

ProxyTraits ProxyTraits::Of(const CProxy& proxy) {
    CProxy::Traits traits = proxy.GetTraits();
    // The order here is the order of the class's trait array; both must change together.
    return {traits[0] != 0, traits[1] != 0, traits[2] != 0, traits[3] != 0, traits[4] != 0};
}

std::vector<PlannedPage> PagesOf(const CProxy& proxy) {
    ProxyTraits traits = ProxyTraits::Of(proxy);
    std::vector<PlannedPage> pages = {{proxy_page::kGeneral, "General", -1}};
    if (traits.bindingPage) pages.push_back({proxy_page::kBinding, "Binding", -1});
    // Index of the service's first page, 2 with a Binding page and 1 without. Subpages name it as
    // their parent, so it must be taken before they are added.
    int first = static_cast<int>(pages.size());
    for (const proxy_pages::ServicePage& page : proxy_pages::ServicePagesOf(proxy))
        pages.push_back({page.templateId, page.caption, page.belowFirst ? first : -1});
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
    // A caption this dialog lacks leads to index 2 with a Binding page, else 1.
    return remembered.empty() ? 0 : 1 + (bindingPage ? 1 : 0);
}
