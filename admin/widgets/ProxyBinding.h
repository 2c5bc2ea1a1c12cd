// The "Binding" page of a proxy service: on which of the computer's addresses it listens.
#pragma once

#include <QRadioButton>
#include <array>

#include "ui/SAPrefsSubDlg.h"

class CProxy;
class QComboBox;

class CProxyBinding : public CSAPrefsSubDlg {
    Q_OBJECT
  public:
    explicit CProxyBinding(CProxy& proxy, QWidget* parent = nullptr);

    QRadioButton* ModeButton(int mode) const { return m_modes[static_cast<size_t>(mode)]; }
    QComboBox* AddressBox() const { return m_address; }

    // Only this address: it must be one.
    bool ValidatePage() override;
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    int Mode() const;
    void ApplyEnableRule();

    CProxy& m_proxy;
    std::array<QRadioButton*, 3> m_modes;
    QComboBox* m_address;
};
