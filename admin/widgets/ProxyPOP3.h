// The POP3 service's delimiter between user and server, and the server of mail without one.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CPOP3Proxy;

class CProxyPOP3 : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyPOP3(const proxy_pages::ServicePage& planned, CPOP3Proxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
    void ApplyEnableRule() override;

  private:
    QCheckBox* m_forward = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
};
