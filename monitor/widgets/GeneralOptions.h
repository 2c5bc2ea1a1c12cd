// The General page: where this program finds the monitor engine, and whether the tray's default
// entry opens this sheet. OK and Apply take effect at once: a changed address or port reconnects.
#pragma once

#include "monitor/widgets/PropPage.h"

class QCheckBox;
class QLineEdit;

class CGeneralOptions : public CPropPage {
    Q_OBJECT
  public:
    static constexpr int64_t kHelpId = 102;

    explicit CGeneralOptions(CMonitorApp& app, QWidget* parent = nullptr);

    QLineEdit* AddressField() const { return m_address; }
    QLineEdit* PortField() const { return m_port; }
    QCheckBox* AdvancedBox() const { return m_advanced; }

    bool ValidatePage() override;
    void OnOK() override;

  private:
    QLineEdit* m_address;
    QLineEdit* m_port;
    QCheckBox* m_advanced;
};
