// The HTTP service's own pages: the administrator's text at their foot, and prefetching.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CWWWProxy;

class CProxyWWW : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyWWW(const proxy_pages::ServicePage& planned, CWWWProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;
};
