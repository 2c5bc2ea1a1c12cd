/*
 * Lets the user choose a dial-up entry with a user name and password, and dials it. The
 * constructor fills in the credentials and asks the dialer for its entries, Fill takes the answer
 * and enables Connect if there are any, and OnConnect stores the choices and leaves the dial to a
 * status dialog. Only when that dialog is accepted does this one accept; otherwise it stays open
 * for another try.
 */
#include "monitor/widgets/SelectDialUp.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/core/MonitorApp.h"
#include "monitor/widgets/DialerStatusDlg.h"
#include "monitor/widgets/TrayArtwork.h"

CSelectDialUp* OpenSelectDialUp(CMonitorApp& app, QWidget* parent, std::function<void(bool connected)> done) {
    auto* dialog = new CSelectDialUp(app, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closing without a connection also ends in finished, so the caller hears false then. An empty
    // function is skipped.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        if (done) done(result == QDialog::Accepted);
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

CSelectDialUp::CSelectDialUp(CMonitorApp& app, QWidget* parent)
    : QDialog(parent),
      m_app(app),
      m_entries(new QComboBox(this)),
      m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_userLabel(new QLabel(tr("&User name:"), this)),
      m_passwordLabel(new QLabel(tr("&Password:"), this)),
      m_entryLabel(new QLabel(tr("&Dial-Up Connection:"), this)) {
    setWindowTitle(tr("Select Dial-Up"));
    setWindowIcon(trayartwork::TrayIcon(CTrayIconChooser::kConnectedIcon));
    m_entries->setMinimumContentsLength(24);
    m_password->setEchoMode(QLineEdit::Password);
    m_entryLabel->setBuddy(m_entries);
    m_userLabel->setBuddy(m_userName);
    m_passwordLabel->setBuddy(m_password);
    auto* buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(tr("&Connect"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(m_connect, &QPushButton::clicked, this, &CSelectDialUp::OnConnect);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(m_entryLabel, m_entries);
    form->addRow(m_userLabel, m_userName);
    form->addRow(m_passwordLabel, m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // No entry keeps credentials of its own here: the fields start with what was kept.
    CLocalDialer& dialer = m_app.LocalDialer();
    m_userName->setText(QString::fromStdString(dialer.UserId()));
    m_password->setText(QString::fromStdString(dialer.Password()));
    // Nothing to dial with: only the list can be seen.
    bool canDial = dialer.IsStarted() && dialer.CanDial();
    // The casts give the list a single element type, which could not be deduced from the mixed
    // widget pointers.
    for (QWidget* field : {static_cast<QWidget*>(m_entries), static_cast<QWidget*>(m_entryLabel),
                           static_cast<QWidget*>(m_userName), static_cast<QWidget*>(m_userLabel),
                           static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_passwordLabel)})
        field->setEnabled(canDial);
    // Until the list command has answered.
    m_connect->setEnabled(false);
    m_connect->setDefault(true);
    // Connected before the list is asked for, so an answer sent from within ListEntries is not
    // missed.
    connect(&dialer, &CLocalDialer::entriesListed, this, &CSelectDialUp::Fill);
    dialer.ListEntries();
}

void CSelectDialUp::Fill(const QStringList& names) {
    // Takes one listing only; a further entriesListed would append the names a second time.
    disconnect(&m_app.LocalDialer(), &CLocalDialer::entriesListed, this, &CSelectDialUp::Fill);
    m_filled = true;
    // The notice becomes the only item and Connect stays disabled, so it cannot be dialed as if it
    // were an entry.
    if (names.isEmpty()) {
        m_entries->addItem(tr(kNoEntries));
        return;
    }
    m_entries->addItems(names);
    QString kept = QString::fromStdString(m_app.GetDialEntryName());
    int chosen = 0;
    // The first entry that starts with the kept name wins, case included: with "Work" kept and
    // "Home", "Workshop", "Work" listed, index 1 is chosen. With nothing kept or no match, the
    // first entry is.
    for (int i = 0; i < names.size(); ++i)
        if (!kept.isEmpty() && names[i].startsWith(kept)) {
            chosen = i;
            break;
        }
    m_entries->setCurrentIndex(chosen);
    m_connect->setEnabled(true);
}

void CSelectDialUp::OnConnect() {
    // Dial() is given neither entry nor credentials, so all three are stored before it runs.
    m_app.SetDialEntryName(m_entries->currentText().toStdString());
    m_app.SetDialUserID(m_userName->text().toStdString());
    m_app.SetDialPassword(m_password->text().toStdString());
    auto* status = new CDialerStatusDlg(m_app.LocalDialer(), this);
    status->setAttribute(Qt::WA_DeleteOnClose);
    connect(status, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted) accept();
    });
    // Dial() is evaluated first and its result goes to Begin; finished is already connected, so
    // even an immediate end is noticed.
    status->Begin(m_app.LocalDialer().Dial());
}
