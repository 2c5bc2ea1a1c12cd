/*
 * Binds a single edit to the Telnet record's prompt, through the field name the constructor and
 * Build share.
 */
#include "admin/widgets/ProxyTelnet.h"

#include "shared/records/TelnetProxy.h"

CProxyTelnet::CProxyTelnet(const proxy_pages::ServicePage& planned, CTelnetProxy& proxy, QWidget* parent)
    : CProxyFormPage(planned, proxy, {TextField("prompt", &CTelnetProxy::m_prompt)}, parent) {}

void CProxyTelnet::Build() {
    AddEdit("prompt", "&Prompt:");
}
