/*
 * Binds a delimiter, a forwarding check, a server and a port to the POP3 record. The check governs
 * the server twice: it enables that edit, together with the port's, and its state goes into the
 * server's refusal rule.
 */
#include "admin/widgets/ProxyPOP3.h"

#include <QCheckBox>
#include <QLineEdit>

#include "shared/records/POP3Proxy.h"

using namespace proxy_pages;

CProxyPOP3::CProxyPOP3(const ServicePage& planned, CPOP3Proxy& proxy, QWidget* parent)
    : CProxyFormPage(
          planned, proxy,
          {IntField("forward", &CPOP3Proxy::m_useDefaultServer),
           TextField("delimiter", &CPOP3Proxy::m_separator), TextField("server", &CPOP3Proxy::m_remoteHost),
           IntField("port", &CPOP3Proxy::m_remotePort, DestinationPorts(planned.page).min,
                    DestinationPorts(planned.page).max)},
          parent) {}

void CProxyPOP3::Build() {
    m_forward = AddCheck("forward", "Send &non-proxy requests through:");
    QLineEdit* delimiter = AddEdit("delimiter", "&Delimiter character:");
    m_server = AddEdit("server", "&Server:");
    m_port = AddPort("port", "&Port:");
    // Qt emits clicked for the user's action but not for setChecked, so loading the record does
    // not reach ApplyEnableRule by this connection.
    connect(m_forward, &QCheckBox::clicked, this, &CProxyPOP3::ApplyEnableRule);
    // The delimiter has two rules, this one and the one added after the server's.
    AddRule(delimiter, [delimiter] { return Pop3DelimiterRefusal(delimiter->text().toStdString()); });
    AddRule(m_server,
            [this] { return ForwardServerRefusal(m_forward->isChecked(), m_server->text().toStdString()); });
    AddRule(delimiter, [delimiter] { return DelimiterRefusal(delimiter->text().toStdString()); });
}

void CProxyPOP3::ApplyEnableRule() {
    bool forward = m_forward->isChecked();
    Enable(m_server, forward);
    Enable(m_port, forward);
}
