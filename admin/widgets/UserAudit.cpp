/*
 * Builds a checkbox for each audit event from two tables and carries the states between the boxes
 * and the user record. The constructor turns each table row into a box stored with its switch
 * index, and OnInitPage and OnOK walk that one list to read and write the record. The master box
 * only enables or disables the two frames; it does not alter the event boxes.
 */
#include "admin/widgets/UserAudit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include <span>

#include "admin/core/HelpIds.h"
#include "shared/records/User.h"

namespace {

struct Shown {
    const char* text;
    int auditSwitch;
};

// The order here is the order on screen. Each row carries its own switch index, so rows can be
// moved without changing what is stored.
const Shown kSessionEvents[] = {
    {"&Session Creation", CUser::kAuditSessionCreation},
    {"&Request Details", CUser::kAuditRequestDetails},
    {"Session &Traffic", CUser::kAuditSessionTraffic},
    {"Session Ter&mination", CUser::kAuditSessionTermination},
    {"&Banned Access", CUser::kAuditBannedAccess},
    {"Server Co&nnect", CUser::kAuditServerConnect},
};
const Shown kConfigurationEvents[] = {
    {"&User Login", CUser::kAuditUserLogin},
    {"Us&er Logout", CUser::kAuditUserLogout},
    {"C&onfiguration Changes", CUser::kAuditConfigurationChanges},
    {"Authori&zation Failures", CUser::kAuditAuthorizationFailures},
};

}  // namespace

CUserAudit::CUserAudit(CUser& user, QWidget* parent)
    : CPropertyPage(help_id::kUserAudit, parent),
      m_user(user),
      m_audit(new QCheckBox("&Audit these events", this)) {
    setWindowTitle("Auditing");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_audit);
    auto frame = [&](const char* title, std::span<const Shown> events) {
        auto* box = new QGroupBox(title, this);
        auto* lines = new QVBoxLayout(box);
        for (const Shown& shown : events) {
            // The group box is the parent, so disabling the frame disables the event boxes in it
            // too.
            auto* check = new QCheckBox(shown.text, box);
            lines->addWidget(check);
            m_events.push_back({shown.auditSwitch, check});
        }
        m_frames.push_back(box);
        layout->addWidget(box);
    };
    frame("Session E&vents", kSessionEvents);
    frame("&Configuration Events", kConfigurationEvents);
    layout->addStretch(1);
    // `clicked` comes from the user and not from setChecked, which is why OnInitPage has to apply
    // the rule itself.
    connect(m_audit, &QCheckBox::clicked, this, &CUserAudit::ApplyAuditRule);
}

QCheckBox* CUserAudit::EventBox(int auditSwitch) const {
    for (const Event& event : m_events)
        if (event.auditSwitch == auditSwitch) return event.box;
    return nullptr;
}

void CUserAudit::OnInitPage() {
    m_audit->setChecked(m_user.m_audit != 0);
    for (const Event& event : m_events)
        event.box->setChecked(m_user.m_auditSwitches[event.auditSwitch] != 0);
    ApplyAuditRule();
}

void CUserAudit::ApplyAuditRule() {
    for (QGroupBox* frame : m_frames)
        frame->setEnabled(m_audit->isChecked());
}

// Event switches are stored even while the master is off. With the master unticked and "User
// Login" ticked, m_audit becomes 0 and that switch 1, so the choice is back when auditing is
// turned on again.
void CUserAudit::OnOK() {
    m_user.m_audit = m_audit->isChecked() ? 1 : 0;
    for (const Event& event : m_events)
        m_user.m_auditSwitches[event.auditSwitch] = event.box->isChecked() ? 1 : 0;
}
