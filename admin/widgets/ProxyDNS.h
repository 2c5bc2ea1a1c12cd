// The DNS server the DNS service relays to.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CDNSProxy;

class CProxyDNS : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyDNS(const proxy_pages::ServicePage& planned, CDNSProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
};
