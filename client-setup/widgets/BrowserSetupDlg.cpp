/*
 * Shows the proxy settings held in a shared state object and writes the edited fields back to it.
 * The constructor builds two alike groups and fills them; OK then checks the host names, takes the
 * fields into the state and lets CBrowserSetup do the work. Cancel closes the dialog without
 * touching the state. State and set-up are held by reference, so both must outlive the dialog.
 */
#include "client-setup/widgets/BrowserSetupDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "client-setup/core/SetupStrings.h"
#include "client-setup/widgets/MessageBoxPrompts.h"

namespace {

QSpinBox* MakePort(QWidget* parent, int lowest) {
    auto* port = new QSpinBox(parent);
    port->setRange(lowest, 65535);
    return port;
}

// A negative port is shown as 0 in the old field. The new field starts at 1, so the spin box
// raises that 0 to 1: a port of -1 appears as 0 on the left-over setting and as 1 on the new one.
void FillControls(const CBrowserSetupDlg::ProxyControls& c, int change, const std::string& oldHost,
                  int oldPort, const std::string& newHost, int newPort) {
    (change ? c.change : c.keep)->setChecked(true);
    c.oldHost->setText(QString::fromStdString(oldHost));
    c.oldPort->setValue(oldPort < 0 ? 0 : oldPort);
    c.newHost->setText(QString::fromStdString(newHost));
    c.newPort->setValue(newPort < 0 ? 0 : newPort);
}

}  // namespace

CBrowserSetupDlg::CBrowserSetupDlg(CBrowserSetupState& state, CBrowserSetup& setup, QWidget* parent)
    : QDialog(parent), m_state(state), m_setup(setup) {
    setWindowTitle(setup_text::kDialogCaption);
    auto* text = new QLabel(setup_text::kExplanation, this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBrowserSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    // The ampersands give the four radio buttons the different shortcut keys W, C, A and H, since
    // both groups share one window.
    layout->addWidget(MakeGroup("Desktop proxy (GNOME and the session's programs)",
                                "&was set to:", "&change to:", m_desktop));
    layout->addWidget(MakeGroup("Firefox", "w&as set to:", "c&hange to:", m_firefox));
    layout->addWidget(buttons);
    // Has to follow both MakeGroup calls, because the control pointers are null until then.
    Fill();
}

QWidget* CBrowserSetupDlg::MakeGroup(const QString& title, const QString& keepText, const QString& changeText,
                                     ProxyControls& c) {
    auto* group = new QGroupBox(title, this);
    // The order must match the members of ProxyControls, as neighbours of the same type could be
    // swapped unnoticed. The buttons have the group box as parent, which makes keep and change
    // exclude each other within one group only. The old port may be 0, the new one not.
    c = {new QRadioButton(keepText, group),
         new QRadioButton(changeText, group),
         new QLineEdit(group),
         MakePort(group, 0),
         new QLineEdit(group),
         MakePort(group, 1)};
    auto* grid = new QGridLayout(group);
    grid->addWidget(c.keep, 0, 0);
    grid->addWidget(c.oldHost, 0, 1);
    grid->addWidget(new QLabel("Port:", group), 0, 2);
    grid->addWidget(c.oldPort, 0, 3);
    grid->addWidget(c.change, 1, 0);
    grid->addWidget(c.newHost, 1, 1);
    grid->addWidget(new QLabel("Port:", group), 1, 2);
    grid->addWidget(c.newPort, 1, 3);
    grid->setColumnStretch(1, 1);
    return group;
}

void CBrowserSetupDlg::Fill() {
    const CBrowserSetupState& s = m_state;
    FillControls(m_desktop, s.ieChange, s.ieOldHost, s.ieOldPort, s.ieNewHost, s.ieNewPort);
    FillControls(m_firefox, s.nsChange, s.nsOldHost, s.nsOldPort, s.nsNewHost, s.nsNewPort);
}

// The reverse of Fill, but not an exact one: host names lose their outer blanks, and an old port
// of -1 comes back as 0.
void CBrowserSetupDlg::Take() {
    CBrowserSetupState& s = m_state;
    s.ieChange = m_desktop.change->isChecked() ? 1 : 0;
    s.ieOldHost = m_desktop.oldHost->text().trimmed().toStdString();
    s.ieOldPort = m_desktop.oldPort->value();
    s.ieNewHost = m_desktop.newHost->text().trimmed().toStdString();
    s.ieNewPort = m_desktop.newPort->value();
    s.nsChange = m_firefox.change->isChecked() ? 1 : 0;
    s.nsOldHost = m_firefox.oldHost->text().trimmed().toStdString();
    s.nsOldPort = m_firefox.oldPort->value();
    s.nsNewHost = m_firefox.newHost->text().trimmed().toStdString();
    s.nsNewPort = m_firefox.newPort->value();
}

void CBrowserSetupDlg::accept() {
    // A proxy without a name would point the programs nowhere.
    for (const ProxyControls* c : {&m_desktop, &m_firefox}) {
        // A group set to keep may have an empty new name. The first group that fails gets the
        // focus, and the state is still unchanged at this point.
        if (c->change->isChecked() && c->newHost->text().trimmed().isEmpty()) {
            c->newHost->setFocus();
            CMessageBoxPrompts(this).Ask(setup_text::kHostNeeded, CSetupPrompts::kOkOnly);
            return;
        }
    }
    Take();
    // Ok receives the means to hide the dialog and decides itself when to use it. If it returns
    // false, the dialog is not accepted, though the state already holds the new fields.
    if (m_setup.Ok([this] { hide(); })) QDialog::accept();
}
