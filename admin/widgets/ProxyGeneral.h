// The "General" page of a proxy service: its name, description, port (and last port of a range),
// the idle time-out and the service's switches.
#pragma once

#include "admin/core/ProxyGeneralRules.h"
#include "ui/SAPrefsSubDlg.h"

class CProxy;
class QCheckBox;
class QLabel;
class QLineEdit;

// The page keeps a reference to the proxy, not a copy, so the record must outlive it. The widget
// pointers have no initialisers here, so each has to be set before its accessor is used.
class CProxyGeneral : public CSAPrefsSubDlg {
    Q_OBJECT
  public:
    explicit CProxyGeneral(CProxy& proxy, QWidget* parent = nullptr);

    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* DescriptionBox() const { return m_description; }
    QLineEdit* PortBox() const { return m_port; }
    QLineEdit* LastPortBox() const { return m_lastPort; }
    QLineEdit* TimeOutBox() const { return m_timeOut; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    QCheckBox* CloseIdleBox() const { return m_closeIdle; }
    QCheckBox* DialerBox() const { return m_dialer; }
    QCheckBox* FilteringBox() const { return m_filtering; }

    bool ValidatePage() override;
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    GeneralInput Input() const;
    // Ties the rules' verdicts to the screen: it takes the field a verdict names and gives back a
    // widget of this page.
    QWidget* FieldOf(GeneralVerdict::Field field) const;

    CProxy& m_proxy;
    // Declared after m_proxy, so the reference is already bound when the rules are constructed.
    CProxyGeneralRules m_rules;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QLabel* m_type;
    QCheckBox* m_enabled;
    QLineEdit* m_port;
    QLabel* m_through;
    QLineEdit* m_lastPort;
    QCheckBox* m_closeIdle;
    QLineEdit* m_timeOut;
    QCheckBox* m_dialer;
    QLabel* m_dialerNote;
    QCheckBox* m_filtering;
};
