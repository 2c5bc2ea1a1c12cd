/*
 * Builds the pages particular to a service's class and puts them into its settings dialog. The
 * plan from ServicePagesOf gives the kinds and their order, MakeServicePage turns an entry into a
 * page on the shared proxy record, and AddServicePages hands it to the dialog, at the top level or
 * below the first one. The first refusal ends the work and leaves the pages already added in
 * place.
 */
#include "admin/widgets/ProxyServicePages.h"

#include "admin/core/ProxyPageRules.h"
#include "admin/widgets/ProxyDHCPOptions.h"
#include "admin/widgets/ProxyDHCPScope.h"
#include "admin/widgets/ProxyDNS.h"
#include "admin/widgets/ProxyFTP.h"
#include "admin/widgets/ProxyMapping.h"
#include "admin/widgets/ProxyPOP3.h"
#include "admin/widgets/ProxySocksLogin.h"
#include "admin/widgets/ProxyTelnet.h"
#include "admin/widgets/ProxyWWW.h"
#include "admin/widgets/ProxyWWWCascade.h"
#include "admin/widgets/ProxyWWWContent.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/MapProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/WWWProxy.h"
#include "ui/PrefsTreeDlg.h"

using namespace proxy_pages;

CProxyFormPage* MakeServicePage(const ServicePage& planned, CProxy& proxy,
                                const CServerConnection& connection) {
    // The casts are unchecked: the kind alone tells the record's class, so planned must come from
    // ServicePagesOf for this same proxy. A kind paired with a record of another class is
    // undefined behaviour.
    switch (planned.page) {
        case Page::kSocksLogin:
            return new CProxySocksLogin(planned, static_cast<CSocksProxy&>(proxy));
        case Page::kFtp:
            return new CProxyFTP(planned, static_cast<CFTPProxy&>(proxy));
        case Page::kWww:
            return new CProxyWWW(planned, static_cast<CWWWProxy&>(proxy));
        case Page::kWwwContent:
            return new CProxyWWWContent(planned, static_cast<CWWWProxy&>(proxy), connection);
        case Page::kWwwCascade:
            return new CProxyWWWCascade(planned, static_cast<CWWWProxy&>(proxy));
        case Page::kPop3:
            return new CProxyPOP3(planned, static_cast<CPOP3Proxy&>(proxy));
        case Page::kTelnet:
            return new CProxyTelnet(planned, static_cast<CTelnetProxy&>(proxy));
        case Page::kDns:
            return new CProxyDNS(planned, static_cast<CDNSProxy&>(proxy));
        case Page::kTcpMapping:
        case Page::kTcpRangeMapping:
        case Page::kUdpMapping:
        case Page::kUdpRangeMapping:
            return new CProxyMapping(planned, static_cast<CMapProxy&>(proxy));
        case Page::kDhcpScope:
            return new CProxyDHCPScope(planned, static_cast<CDHCPProxy&>(proxy));
        case Page::kDhcpOptions:
            return new CProxyDHCPOptions(planned, static_cast<CDHCPProxy&>(proxy));
    }
    return nullptr;
}

void AddServicePages(CPrefsTreeDlg& dialog, CProxy& proxy, const CServerConnection& connection) {
    CSAPrefsSubDlg* first = nullptr;
    for (const ServicePage& planned : ServicePagesOf(proxy)) {
        CProxyFormPage* page = MakeServicePage(planned, proxy, connection);
        // A page that the dialog refuses is still owned here, so it is deleted before leaving.
        if (!dialog.AddPage(page, planned.belowFirst ? first : nullptr, true)) {
            delete page;
            return;
        }
        // The first page accepted becomes the parent of later entries marked belowFirst. An entry
        // so marked at the head of the plan gets a null parent, as first is not yet set.
        if (!first) first = page;
    }
}
