// The Telnet service's prompt, at which users type the host to reach.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CTelnetProxy;

class CProxyTelnet : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyTelnet(const proxy_pages::ServicePage& planned, CTelnetProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
};
