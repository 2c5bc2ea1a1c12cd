// The upstream proxies the HTTP service sends its requests through: one for all, or one each for
// HTTP, secure and FTP requests.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CWWWProxy;

class CProxyWWWCascade : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyWWWCascade(const proxy_pages::ServicePage& planned, CWWWProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
    void ApplyEnableRule() override;

  private:
    QCheckBox* m_cascade = nullptr;
    QCheckBox* m_same = nullptr;
    std::vector<QLineEdit*> m_http;
    std::vector<QLineEdit*> m_others;
};
