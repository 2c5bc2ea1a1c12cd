/*
 * Edits the FTP service's login and forwarding fields, which limit one another. Build binds the
 * controls and connects them to ApplyEnableRule, which passes a snapshot from Fields to the shared
 * rule and enables controls by its answer. Turning forwarding on or off may first ask whether to
 * clear the credentials. Loading and saving are left to the base class.
 */
#include "admin/widgets/ProxyFTP.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>

#include "shared/records/FTPProxy.h"

using namespace proxy_pages;

CProxyFTP::CProxyFTP(const ServicePage& planned, CFTPProxy& proxy, QWidget* parent)
    : CProxyFormPage(
          planned, proxy,
          {TextField("delimiter", &CFTPProxy::m_separator), TextField("user", &CFTPProxy::m_userName),
           TextField("password", &CFTPProxy::m_password), IntField("users", &CFTPProxy::m_useEngineUsers),
           IntField("forward", &CFTPProxy::m_useDefaultServer), TextField("server", &CFTPProxy::m_remoteHost),
           IntField("port", &CFTPProxy::m_remotePort, DestinationPorts(planned.page).min,
                    DestinationPorts(planned.page).max)},
          parent) {}

void CProxyFTP::Build() {
    QLineEdit* delimiter = AddEdit("delimiter", "&Delimiter character:");
    m_userId = AddEdit("user", "&User ID:");
    m_password = AddEdit("password", "&Password:");
    m_password->setEchoMode(QLineEdit::Password);
    m_acceptUsers = AddCheck("users", "&Accept user authentication");
    m_forward = AddCheck("forward", "Send &non-proxy requests through:");
    m_server = AddEdit("server", "&Server:");
    m_port = AddPort("port", "P&ort:");
    // Uses clicked, which setChecked does not send, so the handler can set the box itself without
    // being called again.
    connect(m_forward, &QCheckBox::clicked, this, &CProxyFTP::OnForwardClicked);
    connect(m_acceptUsers, &QCheckBox::clicked, this, &CProxyFTP::ApplyEnableRule);
    for (QLineEdit* edit : {m_userId, m_password})
        connect(edit, &QLineEdit::textChanged, this, &CProxyFTP::ApplyEnableRule);
    // The check gets the forward box's state along with the text, since whether a server is needed
    // can depend on it.
    AddRule(m_server,
            [this] { return ForwardServerRefusal(m_forward->isChecked(), m_server->text().toStdString()); });
    AddRule(delimiter, [delimiter] { return DelimiterRefusal(delimiter->text().toStdString()); });
}

FtpFields CProxyFTP::Fields() const {
    return {m_forward->isChecked(), m_server->text().toStdString(), m_userId->text().toStdString(),
            m_password->text().toStdString(), m_acceptUsers->isChecked()};
}

void CProxyFTP::OnForwardClicked() {
    FtpFields fields = Fields();
    if (AsksToClearCredentials(fields)) {
        bool yes = QMessageBox::question(this, QApplication::applicationDisplayName(), kClearCredentials,
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        // May change the snapshot's forward flag and both texts, so all three are put back into
        // the controls whichever way the user answered.
        AnswerClearCredentials(fields, yes);
        m_forward->setChecked(fields.forward);
        m_userId->setText(QString::fromStdString(fields.userId));
        m_password->setText(QString::fromStdString(fields.password));
    }
    // Needed even after the texts were set: setText with an unchanged text sends no signal, and
    // without a question nothing was set at all.
    ApplyEnableRule();
}

void CProxyFTP::ApplyEnableRule() {
    FtpEnables enables = FtpEnableRule(Fields());
    Enable(m_server, enables.server);
    // The port follows the server's flag, having no use without a server.
    Enable(m_port, enables.server);
    Enable(m_userId, enables.credentials);
    Enable(m_password, enables.credentials);
    m_acceptUsers->setEnabled(enables.acceptUsers);
}
