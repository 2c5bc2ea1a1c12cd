// Where a port mapping sends what comes to its port (or each port of its range): a server and a
// port, and for TCP whether either side speaks SSL.
#pragma once

#include "admin/widgets/ProxyFormPage.h"

class CMapProxy;

class CProxyMapping : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyMapping(const proxy_pages::ServicePage& planned, CMapProxy& proxy, QWidget* parent = nullptr);

  protected:
    void Build() override;

  private:
    bool IsTcp() const;
};
