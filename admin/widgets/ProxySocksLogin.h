// The SOCKS service's logins: a SOCKS 4 user ID, a SOCKS 5 user and password, or the engine's users.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CSocksProxy;
class QCheckBox;

class CProxySocksLogin : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxySocksLogin(const proxy_pages::ServicePage& planned, CSocksProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
    void ApplyEnableRule() override;

  private:
    QCheckBox* m_socks4 = nullptr;
    QCheckBox* m_socks5 = nullptr;
    QLineEdit* m_userId = nullptr;
    QLineEdit* m_password = nullptr;
};
