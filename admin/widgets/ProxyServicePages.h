// The pages a service class adds to its settings dialog, after General and Binding.
#pragma once

#include "admin/core/ProxyPageRules.h"

class CPrefsTreeDlg;
class CProxy;
class CProxyFormPage;
class CServerConnection;

void AddServicePages(CPrefsTreeDlg& dialog, CProxy& proxy, const CServerConnection& connection);
// One page of ServicePagesOf(proxy), on the proxy; the caller owns it.
CProxyFormPage* MakeServicePage(const proxy_pages::ServicePage& planned, CProxy& proxy,
                                const CServerConnection& connection);
