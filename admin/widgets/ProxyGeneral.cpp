/*
 * Edits what every kind of service has in common: name, description, ports, idle time-out, dialer
 * and filtering. The constructor only builds and lays out the controls; OnInitPage fills them and
 * hides those the service's traits rule out. ValidatePage and OnOK both gather the texts through
 * Input and leave their meaning to m_rules, which judges them in the first and turns them into
 * numbers in the second. The service changes only in OnOK.
 */
#include "admin/widgets/ProxyGeneral.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "admin/widgets/PageMessage.h"
#include "shared/records/Proxy.h"

CProxyGeneral::CProxyGeneral(CProxy& proxy, QWidget* parent)
    : CSAPrefsSubDlg(proxy_page::kGeneral, parent),
      m_proxy(proxy),
      m_rules(proxy),
      m_name(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_type(new QLabel(this)),
      m_enabled(new QCheckBox("&Accept connections on port", this)),
      m_port(new QLineEdit(this)),
      m_through(new QLabel("&through", this)),
      m_lastPort(new QLineEdit(this)),
      m_closeIdle(new QCheckBox("&Close connection after", this)),
      m_timeOut(new QLineEdit(this)),
      m_dialer(new QCheckBox("&Use dialer when not connected to the Internet", this)),
      m_dialerNote(new QLabel("The dialer is set up under Administration, Dialer.", this)),
      m_filtering(new QCheckBox("&Enable Filtering", this)) {
    setWindowTitle("General");
    auto* form = new QFormLayout;
    // The label's mnemonic moves the focus to its buddy, so a label needs one for its Alt key to
    // work.
    auto* nameLabel = new QLabel("&Name:", this);
    nameLabel->setBuddy(m_name);
    form->addRow(nameLabel, m_name);
    auto* descriptionLabel = new QLabel("&Description:", this);
    descriptionLabel->setBuddy(m_description);
    form->addRow(descriptionLabel, m_description);
    form->addRow(new QLabel("Type:", this), m_type);

    for (QLineEdit* number : {m_port, m_lastPort, m_timeOut})
        number->setMaximumWidth(70);
    // The port box has a check box before it rather than a label, so a screen reader needs this
    // name.
    m_port->setAccessibleName("Port");
    m_through->setBuddy(m_lastPort);
    auto* ports = new QHBoxLayout;
    ports->addWidget(m_enabled);
    ports->addWidget(m_port);
    ports->addWidget(m_through);
    ports->addWidget(m_lastPort);
    ports->addStretch(1);
    auto* idle = new QHBoxLayout;
    auto* seconds = new QLabel("&seconds of inactivity", this);
    seconds->setBuddy(m_timeOut);
    idle->addWidget(m_closeIdle);
    idle->addWidget(m_timeOut);
    idle->addWidget(seconds);
    idle->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ports);
    layout->addLayout(idle);
    layout->addWidget(m_dialer);
    layout->addWidget(m_dialerNote);
    layout->addWidget(m_filtering);
    layout->addStretch(1);
}

void CProxyGeneral::OnInitPage() {
    ProxyTraits traits = ProxyTraits::Of(m_proxy);
    m_name->setText(QString::fromStdString(m_proxy.m_name));
    m_description->setText(QString::fromStdString(m_proxy.m_description));
    // Shows the default name for this kind of service, not the name the user gave it.
    m_type->setText(QString::fromStdString(m_proxy.GetDefaultName()));
    m_enabled->setChecked(m_proxy.m_enabled != 0);
    m_port->setText(QString::number(m_proxy.m_port));
    m_port->setEnabled(traits.portEditable);
    // Filled even when the range is hidden below, because Input reads this box in either case.
    m_lastPort->setText(QString::number(m_proxy.m_lastPort));
    m_through->setVisible(traits.portRange);
    m_lastPort->setVisible(traits.portRange);
    m_closeIdle->setChecked(m_proxy.m_idleTimeOutOn != 0);
    // The text comes from the rules object, so what is shown and what Values later reads back are
    // decided in one place.
    m_timeOut->setText(QString::fromStdString(m_rules.ShownTimeOut()));
    m_dialer->setChecked(m_proxy.m_usesInternetLink != 0);
    // Hidden, yet still set from the service: a stored 1 stays checked and OnOK writes 1 again.
    m_dialer->setVisible(!traits.dhcpLike);
    m_dialerNote->setVisible(!traits.dhcpLike);
    m_filtering->setChecked(m_proxy.m_siteRules != 0);
}

GeneralInput CProxyGeneral::Input() const {
    return {m_name->text().toStdString(), m_port->text().toStdString(), m_lastPort->text().toStdString(),
            m_timeOut->text().toStdString()};
}

// Turns the field named by a verdict into its control; kNone gives null, and the focus then stays
// where it is.
QWidget* CProxyGeneral::FieldOf(GeneralVerdict::Field field) const {
    switch (field) {
        case GeneralVerdict::Field::kName:
            return m_name;
        case GeneralVerdict::Field::kPort:
            return m_port;
        case GeneralVerdict::Field::kLastPort:
            return m_lastPort;
        case GeneralVerdict::Field::kTimeOut:
            return m_timeOut;
        case GeneralVerdict::Field::kNone:
            break;
    }
    return nullptr;
}

bool CProxyGeneral::ValidatePage() {
    GeneralVerdict verdict = m_rules.Check(Input());
    QString text = QString::fromStdString(verdict.text);
    switch (verdict.kind) {
        case GeneralVerdict::Kind::kAccept:
            return true;
        case GeneralVerdict::Kind::kAsk:
            // Yes accepts the input as it stands. No is treated like a refusal: the field
            // concerned gets the focus and the page stays invalid.
            if (SayOnPage(this, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
                QMessageBox::Yes)
                return true;
            break;
        case GeneralVerdict::Kind::kRefuse:
            SayOnPage(this, text);
            break;
    }
    if (QWidget* field = FieldOf(verdict.field)) {
        field->setFocus();
        // Selects the old text so that typing replaces it.
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    }
    return false;
}

// Relies on OnInitPage having filled the controls; before that the name is empty and the boxes are
// unchecked, and that is what would be stored.
void CProxyGeneral::OnOK() {
    // Ports and time-out are taken from the rules' result rather than parsed here, while the name
    // and description go over exactly as typed.
    GeneralValues values = m_rules.Values(Input());
    m_proxy.m_name = m_name->text().toStdString();
    m_proxy.m_description = m_description->text().toStdString();
    m_proxy.m_port = values.port;
    m_proxy.m_lastPort = values.lastPort;
    m_proxy.m_enabled = m_enabled->isChecked() ? 1 : 0;
    // The switch and the seconds are stored apart, so turning the time-out off does not by itself
    // discard its value.
    m_proxy.m_idleTimeOutOn = m_closeIdle->isChecked() ? 1 : 0;
    m_proxy.m_idleTimeOut = values.timeOut;
    m_proxy.m_usesInternetLink = m_dialer->isChecked() ? 1 : 0;
    m_proxy.m_siteRules = m_filtering->isChecked() ? 1 : 0;
}
