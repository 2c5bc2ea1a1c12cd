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

CProxyFormPage* MakeServicePage(const PageSpec& spec, CProxy& proxy, const CServerConnection& connection) {
    switch (spec.page) {
        case Page::kSocksLogin:
            return new CProxySocksLogin(spec, static_cast<CSocksProxy&>(proxy));
        case Page::kFtp:
            return new CProxyFTP(spec, static_cast<CFTPProxy&>(proxy));
        case Page::kWww:
            return new CProxyWWW(spec, static_cast<CWWWProxy&>(proxy));
        case Page::kWwwContent:
            return new CProxyWWWContent(spec, static_cast<CWWWProxy&>(proxy), connection);
        case Page::kWwwCascade:
            return new CProxyWWWCascade(spec, static_cast<CWWWProxy&>(proxy));
        case Page::kPop3:
            return new CProxyPOP3(spec, static_cast<CPOP3Proxy&>(proxy));
        case Page::kTelnet:
            return new CProxyTelnet(spec, static_cast<CTelnetProxy&>(proxy));
        case Page::kDns:
            return new CProxyDNS(spec, static_cast<CDNSProxy&>(proxy));
        case Page::kTcpMapping:
        case Page::kTcpRangeMapping:
        case Page::kUdpMapping:
        case Page::kUdpRangeMapping:
            return new CProxyMapping(spec, static_cast<CMapProxy&>(proxy));
        case Page::kDhcpScope:
            return new CProxyDHCPScope(spec, static_cast<CDHCPProxy&>(proxy));
        case Page::kDhcpOptions:
            return new CProxyDHCPOptions(spec, static_cast<CDHCPProxy&>(proxy));
    }
    return nullptr;
}

void AddServicePages(CPrefsTreeDlg& dialog, CProxy& proxy, const CServerConnection& connection) {
    CSAPrefsSubDlg* first = nullptr;
    for (const PageSpec& spec : ServicePagesOf(proxy)) {
        CProxyFormPage* page = MakeServicePage(spec, proxy, connection);
        if (!dialog.AddPage(page, spec.belowFirst ? first : nullptr, true)) {
            delete page;
            return;
        }
        if (!first) first = page;
    }
}
