/*
 * Binds one edit to the remote host the DNS service inherits from CMapProxy, and refuses on OK
 * what ServerRefusal finds wrong.
 */
#include "admin/widgets/ProxyDNS.h"

#include <QLineEdit>

#include "shared/records/DNSProxy.h"

CProxyDNS::CProxyDNS(const proxy_pages::ServicePage& planned, CDNSProxy& proxy, QWidget* parent)
    : CProxyFormPage(planned, proxy, {TextField("server", &CMapProxy::m_remoteHost)}, parent) {}

void CProxyDNS::Build() {
    QLineEdit* server = AddEdit("server", "&DNS Server:");
    AddRule(server, [server] { return proxy_pages::ServerRefusal(server->text().toStdString()); });
}
