/*
 * Edits the SOCKS 4 and SOCKS 5 login checks, the user ID and password, and whether the engine's
 * users are accepted. Four of the five fields map straight to a member, while the SOCKS 5 check is
 * translated to and from an authentication method. The two login checks decide together, through
 * SocksEnableRule, which of the edits can be used.
 */
#include "admin/widgets/ProxySocksLogin.h"

#include <QCheckBox>
#include <QLineEdit>

#include "shared/records/SocksProxy.h"

namespace {

// The check stands for the SOCKS 5 method: checked is user and password, unchecked none.
RecordField Socks5Field() {
    // The value passes as text: "1" when m_authMethod is kUserPassword, "0" for any other method.
    // Writing "0" sets kNoAuthentication, so a method other than those two is not kept on writing
    // back.
    return {{"socks5", true, 0, 1},
            [](const CDVObject& record) {
                return std::string(
                    static_cast<const CSocksProxy&>(record).m_authMethod == CSocksProxy::kUserPassword ? "1"
                                                                                                       : "0");
            },
            [](CDVObject& record, const std::string& value) {
                static_cast<CSocksProxy&>(record).m_authMethod =
                    value == "1" ? CSocksProxy::kUserPassword : CSocksProxy::kNoAuthentication;
            }};
}

}  // namespace

CProxySocksLogin::CProxySocksLogin(const proxy_pages::ServicePage& planned, CSocksProxy& proxy,
                                   QWidget* parent)
    : CProxyFormPage(
          planned, proxy,
          {IntField("socks4", &CSocksProxy::m_checkSocks4UserId), Socks5Field(),
           TextField("user", &CSocksProxy::m_userName), TextField("password", &CSocksProxy::m_password),
           IntField("users", &CSocksProxy::m_useEngineUsers)},
          parent) {}

void CProxySocksLogin::Build() {
    m_socks4 = AddCheck("socks4", "User ID authentication for SOCKS&4");
    m_socks5 = AddCheck("socks5", "User ID and Password authentication for SOCKS&5");
    m_userId = AddEdit("user", "&User ID:");
    m_password = AddEdit("password", "&Password:");
    m_password->setEchoMode(QLineEdit::Password);
    // No other control here depends on this check, so it needs neither a member nor a connection.
    AddCheck("users", "&Accept user authentication (SOCKS4 uses User ID only)");
    for (QCheckBox* check : {m_socks4, m_socks5})
        connect(check, &QCheckBox::clicked, this, &CProxySocksLogin::ApplyEnableRule);
}

void CProxySocksLogin::ApplyEnableRule() {
    proxy_pages::SocksEnables enables =
        proxy_pages::SocksEnableRule(m_socks4->isChecked(), m_socks5->isChecked());
    Enable(m_userId, enables.userId);
    Enable(m_password, enables.password);
}
