/*
 * Edits the upstream proxies for HTTP, secure and FTP requests. Two checks steer the page:
 * CascadeEnableRule turns their states into one answer for the HTTP host and port and one for the
 * other four edits, which is why the edits are kept in two lists.
 */
#include "admin/widgets/ProxyWWWCascade.h"

#include <QCheckBox>
#include <QLineEdit>

#include "shared/records/WWWProxy.h"

using namespace proxy_pages;

CProxyWWWCascade::CProxyWWWCascade(const ServicePage& planned, CWWWProxy& proxy, QWidget* parent)
    : CProxyFormPage(planned, proxy,
                     {IntField("cascade", &CWWWProxy::m_upstreamEnabled),
                      IntField("same", &CWWWProxy::m_sameUpstreamForAll),
                      TextField("httpHost", &CWWWProxy::m_httpUpstreamHost),
                      IntField("httpPort", &CWWWProxy::m_httpUpstreamPort, kFirstPort, kLastCascadePort),
                      TextField("secureHost", &CWWWProxy::m_secureUpstreamHost),
                      IntField("securePort", &CWWWProxy::m_secureUpstreamPort, kFirstPort, kLastPort),
                      TextField("ftpHost", &CWWWProxy::m_ftpUpstreamHost),
                      IntField("ftpPort", &CWWWProxy::m_ftpUpstreamPort, kFirstPort, kLastCascadePort)},
                     parent) {}

void CProxyWWWCascade::Build() {
    m_cascade = AddCheck("cascade", "&Connect through proxy server");
    m_same = AddCheck("same", "&Use the same proxy server for all connections");
    m_http = {AddEdit("httpHost", "&HTTP:"), AddPort("httpPort", "HTTP port:")};
    m_others = {AddEdit("secureHost", "&Secure:"), AddPort("securePort", "Secure port:"),
                AddEdit("ftpHost", "&FTP:"), AddPort("ftpPort", "FTP port:")};
    // toggled fires for setChecked as well as for clicks, so the rule also runs when a check is
    // changed by code. The connections come last because the rule walks m_http and m_others, which
    // must be filled by then.
    for (QCheckBox* check : {m_cascade, m_same})
        connect(check, &QCheckBox::toggled, this, &CProxyWWWCascade::ApplyEnableRule);
}

void CProxyWWWCascade::ApplyEnableRule() {
    CascadeEnables enables = CascadeEnableRule(m_cascade->isChecked(), m_same->isChecked());
    // Disabling the box keeps its check, so switching the cascade off and on brings back the
    // earlier choice.
    m_same->setEnabled(enables.http);
    for (QLineEdit* edit : m_http)
        Enable(edit, enables.http);
    for (QLineEdit* edit : m_others)
        Enable(edit, enables.others);
}
