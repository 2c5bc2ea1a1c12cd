/*
 * Collects the engine's address, port and administrator login. The constructor loads the saved
 * servers, which are stored oldest first, and shows them in reverse, so OnServerChosen has to turn
 * a row back into an index. accept checks the port, records the choice in a freshly loaded list
 * and hands the password to the application before the dialog closes, so the caller can log in as
 * soon as it returns.
 */
#include "admin/widgets/EngineLoginDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloApp.h"
#include "admin/widgets/Artwork.h"
#include "ui/DialogHelp.h"
#include "ui/core/SettingsForm.h"

CEngineLoginDlg::CEngineLoginDlg(CTrevalloApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_list(CServerList::Load(app.Switches().localHost)) {
    // Passes an empty password at opening; only accept sets one again, so after Cancel no password
    // from an earlier login is left there.
    m_app.SetTypedPassword({});
    setWindowTitle("Login to Brackenfold Engine");
    setWindowIcon(artwork::ProgramIcon());

    m_server = new QComboBox(this);
    m_server->setEditable(true);
    // Typed names must not become rows, because OnServerChosen derives the entry from the row
    // number.
    m_server->setInsertPolicy(QComboBox::NoInsert);
    m_port = new QLineEdit(this);
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox("&Remember Password", this);

    auto* form = new QFormLayout(this);
    auto* serverLabel =
        new QLabel("&Server name or IP address (\"localhost\" or \"127.0.0.1\" for this computer):", this);
    serverLabel->setBuddy(m_server);
    form->addRow(serverLabel);
    form->addRow(m_server);
    form->addRow("&Configuration Port (913 default):", m_port);
    form->addRow("&User ID:", m_user);
    form->addRow("&Password:", m_password);
    form->addRow(m_remember);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEngineLoginDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEngineLoginDlg::reject);

    // Newest first: each name goes in at the top.
    const std::vector<CServerEntry>& entries = m_list.Entries();
    // Skips the oldest entries beyond the limit: with a limit of 10, 12 entries start at index 2.
    // The comparison comes first because the unsigned subtraction would wrap for a shorter list.
    size_t first = entries.size() > CServerList::kMaxEntries ? entries.size() - CServerList::kMaxEntries : 0;
    for (size_t i = first; i < entries.size(); ++i)
        m_server->insertItem(0, QString::fromStdString(entries[i].name));
    if (entries.empty()) {
        Fill(CServerEntry{});
    } else {
        Fill(entries.back());
        m_remember->setChecked(!entries.back().password.empty());
    }
    m_server->setCurrentIndex(entries.empty() ? -1 : 0);
    // Comes after setCurrentIndex, which replaces the edit text with that of its row.
    m_server->setEditText(QString::fromStdString(entries.empty() ? "localhost" : entries.back().name));
    connect(m_server, &QComboBox::activated, this, &CEngineLoginDlg::OnServerChosen);
    AddDialogHelp(*this, help_id::kEngineLogin);

    // A known user goes straight to what is missing.
    if (!m_user->text().isEmpty()) {
        if (m_password->text().isEmpty())
            m_password->setFocus();
        else
            m_server->setFocus();
    }
}

void CEngineLoginDlg::Fill(const CServerEntry& entry) {
    m_port->setText(QString::number(entry.port));
    m_user->setText(QString::fromStdString(entry.userId));
    m_password->setText(QString::fromStdString(entry.password));
}

void CEngineLoginDlg::OnServerChosen(int row) {
    const std::vector<CServerEntry>& entries = m_list.Entries();
    if (row < 0 || row >= m_server->count() || static_cast<size_t>(row) >= entries.size()) {
        Fill(CServerEntry{});
        return;
    }
    // Row 0 is the last entry: with 12 entries, row 0 gives index 11 and row 9 gives index 2.
    const CServerEntry& entry = entries[entries.size() - 1 - row];
    Fill(entry);
    m_server->setEditText(m_server->itemText(row));
}

void CEngineLoginDlg::accept() {
    bool number = false;
    int port = m_port->text().trimmed().toInt(&number);
    // Empty or non-numeric text fails the conversion, and 32001 is over the limit; 0 is accepted.
    // On refusal the dialog stays open with the port selected and nothing stored.
    if (!number || port < 0 || port > kMaxPort) {
        QMessageBox::warning(this, windowTitle(),
                             QString::fromStdString(CSettingsForm::RangeText(0, kMaxPort)));
        m_port->setFocus();
        m_port->selectAll();
        return;
    }
    CServerEntry chosen{m_server->currentText().toStdString(), port, m_user->text().toStdString(),
                        m_password->text().toStdString()};
    // Loaded again, since m_list still holds the state from when the dialog opened.
    CServerList list = CServerList::Load(m_app.Switches().localHost);
    m_added = list.Choose(chosen, m_remember->isChecked());
    // Handed over whether or not it is to be remembered, as this login needs it either way.
    m_app.SetTypedPassword(chosen.password);
    QDialog::accept();
}
