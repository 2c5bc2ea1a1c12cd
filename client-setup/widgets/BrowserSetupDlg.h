// "Brackenfold Web Browser Setup": the desktop proxy's and Firefox's current and new proxy, each to
// keep or to change; OK runs the set-up's steps.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "client-setup/core/BrowserSetup.h"

class CBrowserSetupDlg : public QDialog {
    Q_OBJECT
  public:
    CBrowserSetupDlg(CBrowserSetupState& state, CBrowserSetup& setup, QWidget* parent = nullptr);

    // The fields as the state has them.
    void Fill();
    // OK: the fields taken and the set-up's steps run; the dialog ends only when they went through.
    void accept() override;

    struct ProxyControls {
        QRadioButton* keep;
        QRadioButton* change;
        QLineEdit* oldHost;
        QSpinBox* oldPort;
        QLineEdit* newHost;
        QSpinBox* newPort;
    };
    const ProxyControls& Desktop() const { return m_desktop; }
    const ProxyControls& Firefox() const { return m_firefox; }

  private:
    QWidget* MakeGroup(const QString& title, const QString& keepText, const QString& changeText,
                       ProxyControls& controls);
    void Take();

    CBrowserSetupState& m_state;
    CBrowserSetup& m_setup;
    ProxyControls m_desktop{};
    ProxyControls m_firefox{};
};
