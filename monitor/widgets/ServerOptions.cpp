/*
 * Shows the engine's server settings and writes them back when the page is validated. The settings
 * form asks for the values through the page's channel, and the binder ties each one to its field
 * by name; answers get in only through OnEngineMessage. Until the form is complete nothing is
 * checked or saved, and the checks that depend on advanced monitoring stay disabled.
 */
#include "monitor/widgets/ServerOptions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/core/MonitorStrings.h"
#include "monitor/widgets/PageHelp.h"
#include "platform/StringTable.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/MonitorCodes.h"
#include "ui/FormBinder.h"
#include "ui/core/SettingsForm.h"

namespace {

// In the order the engine is asked and written.
std::vector<FormSetting> ServerSettings() {
    // Each name is also the key a field is bound by in OnInitPage, so a rename has to be made in
    // both places. Port is held to the usable TCP range, 1 to 65535.
    return {{"IpAddr", false},           {"Port", true, 1, 65535},
            {"WarnBeforeClosing", true}, {"HangUpOnExit", true},
            {"AllowConfigDialer", true}, {"AllowConfigICS", true},
            {"AllowRemoteConfig", true}, {"AllowLanTest", true},
            {"AllowAdvanced", true},     {"AllowRemoteDisconnect", true}};
}

}  // namespace

CServerOptions::CServerOptions(CMonitorApp& app, QWidget* parent)
    : CPropPage(app, pagehelp::kServer, parent),
      m_channel(app),
      m_form(new CSettingsForm(&m_channel, MON_CMD_GET_SETUP_VALUE, MON_CMD_SET_SETUP_VALUE,
                               MON_REP_SETUP_VALUE, ServerSettings(), this)) {
    setWindowTitle(QStringLiteral("Server"));
}

void CServerOptions::OnInitPage() {
    // AddCheck uses both the binder and the page's layout, so these two come before any check.
    m_binder = new CFormBinder(m_form, this);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    auto* address = m_address = new QLineEdit(this);
    address->setMinimumWidth(address->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000  ")));
    auto* addressLabel = new QLabel(QStringLiteral("Accept Connections on this &IP Address only:"), this);
    addressLabel->setBuddy(address);
    fields->addRow(addressLabel, address);
    m_binder->BindEdit("IpAddr", address);
    auto* port = new QLineEdit(this);
    port->setMaximumWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    auto* portLabel = new QLabel(QStringLiteral("&Port Number:"), this);
    portLabel->setBuddy(port);
    fields->addRow(portLabel, port);
    m_binder->BindEdit("Port", port);

    QCheckBox* warn = AddCheck("WarnBeforeClosing", "&Warn before closing");
    // Only the engine on this computer is stopped from here with its prompt.
    warn->setVisible(App().IsLocalEngine());
    AddCheck("HangUpOnExit", "Disconnect on e&xit if server dialed");
    m_underAdvanced = {AddCheck("AllowConfigDialer", "A&llow remote dialer configuration"),
                       AddCheck("AllowConfigICS", "Allow remote I&CS configuration"),
                       AddCheck("AllowRemoteConfig", "Allow remote server and IP &Ranges configuration"),
                       AddCheck("AllowLanTest", "Allow remote LA&N connection testing")};
    m_advanced = AddCheck("AllowAdvanced", "Allow remote ad&vanced monitoring");
    AddCheck("AllowRemoteDisconnect", "Allow rem&ote disconnect");
    layout->addStretch(1);

    connect(m_binder, &CFormBinder::edited, this, [this] { SetModified(true); });
    // The rule depends on the form being complete and on the advanced check, so it runs again when
    // values are shown and when that check is toggled.
    connect(m_binder, &CFormBinder::shown, this, &CServerOptions::ApplyEnableRule);
    connect(m_advanced, &QCheckBox::toggled, this, &CServerOptions::ApplyEnableRule);
    // Asked for last, once the fields are bound and the signals connected, so no answer meets a
    // half-built page.
    m_form->Request();
}

// Checks go to the end of the page's layout, so the order of the calls is the order on screen.
QCheckBox* CServerOptions::AddCheck(const char* name, const char* text) {
    auto* check = new QCheckBox(QString::fromUtf8(text), this);
    layout()->addWidget(check);
    m_binder->BindCheck(name, check);
    return check;
}

void CServerOptions::ApplyEnableRule() {
    // Before the form is complete the advanced check does not yet stand for the engine's value, so
    // it is not relied on. Disabling leaves the ticks alone; they are unchanged when the checks
    // are enabled again.
    bool on = m_form->Complete() && m_advanced->isChecked();
    for (QCheckBox* check : m_underAdvanced)
        check->setEnabled(on);
}

bool CServerOptions::ValidatePage() {
    // A page that was never created has no fields to read, and one still waiting for values has
    // nothing complete to write, so neither holds the sheet back.
    if (!IsCreated() || !m_form->Complete()) return true;
    // The engine cannot listen on anything else, and monitors of other computers would be cut off.
    if (!IsDottedOrEmpty(m_address->text().trimmed().toStdString())) {
        m_address->setFocus();
        m_address->selectAll();
        // While the box is open, another refusal only puts the focus back on the address.
        if (!m_box) {
            monitorstrings::Register();
            m_box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vantorix"),
                                    QString::fromStdString(LoadString(monitorstrings::kInvalidAddress)),
                                    QMessageBox::Ok, this);
            m_box->setAttribute(Qt::WA_DeleteOnClose);
            m_box->open();
        }
        // Returns before Save, so a bad address keeps the page's other values from being written
        // too.
        return false;
    }
    // The result of Save decides, so the page can still be refused after its address has passed.
    return m_binder->Save();
}

// Messages that come before the page is created are dropped, not kept for later.
void CServerOptions::OnEngineMessage(const CDVMessage& message) {
    // Answers are taken once the page has asked.
    if (IsCreated()) m_channel.Deliver(message);
}
