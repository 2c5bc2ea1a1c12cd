// The FTP service's logins and forwarding: a fixed user and password, each user's own login, or
// requests without a server in the login sent on to one server.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CFTPProxy;
class QCheckBox;

class CProxyFTP : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyFTP(const proxy_pages::ServicePage& planned, CFTPProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
    void ApplyEnableRule() override;

  private:
    proxy_pages::FtpFields Fields() const;
    void OnForwardClicked();

    QLineEdit* m_userId = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_acceptUsers = nullptr;
    QCheckBox* m_forward = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
};
