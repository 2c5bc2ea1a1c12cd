// The DHCP options editor as the "Advanced" page of the DHCP service's settings (the service's own
// options) and as the "Options" tab of a scope's or a reservation's sheet.
#pragma once

#include "admin/widgets/ProxyFormPage.h"
#include "ui/PropertyPage.h"

class CDHCPOptions;
class CDHCPOptionsEditor;
class CDHCPProxy;

class CProxyDHCPOptions : public CProxyFormPage {
    Q_OBJECT
  public:
    CProxyDHCPOptions(const proxy_pages::ServicePage& planned, CDHCPProxy& proxy);

    CDHCPOptionsEditor* Editor() const { return m_editor; }
    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }

  protected:
    void Build() override;

  private:
    CDHCPProxy& m_service;
    CDHCPOptionsEditor* m_editor = nullptr;
};

class CProxyDHCPOptionsTab : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CProxyDHCPOptionsTab(CDHCPOptions& options, QWidget* parent = nullptr);

    CDHCPOptionsEditor* Editor() const { return m_editor; }
    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    CDHCPOptions& m_options;
    CDHCPOptionsEditor* m_editor = nullptr;
};
