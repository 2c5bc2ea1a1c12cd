/*
 * Builds three small form views. The login view fills its boxes as the settings arrive and writes
 * them back when their editing ends, when the program may close and when the view is left. The
 * statistics view only asks: a timer polls the item once a second, and the figures come back as a
 * HINT_STATISTICS hint that fills the labels. The folder view shows one fixed text.
 */
#include "admin/widgets/StatusViews.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/PerformanceText.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DVMessage.h"
#include "shared/records/PasswordScrambler.h"
#include "shared/records/Performance.h"

CLoginView::CLoginView(const ViewContext& context) : CDVFormView(context, help_id::kLogin) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel("&User ID:", this);
    auto* passwordLabel = new QLabel("&Password:", this);
    userLabel->setBuddy(m_user);
    passwordLabel->setBuddy(m_password);
    form->addRow(userLabel, m_user);
    form->addRow(passwordLabel, m_password);
    layout->addLayout(form);
    auto* apply = new QPushButton("&Apply", this);
    apply->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(apply);
    layout->addStretch();
    // The order of the names sets the field indexes: UserID must stay first for kUser (0) and
    // Password second for kPassword (1).
    UseSettings(CFG_GET_LOGIN_SETTING, CFG_SET_LOGIN_SETTING, CFG_LOGIN_SETTING_VALUE,
                {{"UserID", false}, {"Password", false}});
    // The password is shown plain and verified before it goes: these two fields save themselves.
    connect(Settings(), &CForm::arrived, this, [this](int i) {
        if (i == kUser) m_user->setText(QString::fromStdString(Settings()->Shown(kUser)));
        if (i == kPassword) m_password->setText(QString::fromStdString(ShownPassword()));
    });
    connect(m_user, &QLineEdit::editingFinished, this, [this] { SaveUser(); });
    connect(m_password, &QLineEdit::editingFinished, this, [this] { SavePassword(); });
    // Apply has no action of its own: taking the focus leaves the field being edited.
    apply->setFocusPolicy(Qt::StrongFocus);
    connect(apply, &QPushButton::clicked, this, [apply] { apply->setFocus(); });
}

// The settings form holds the password scrambled; this method and SavePassword convert it, so the
// box and the comparison use plain text.
std::string CLoginView::ShownPassword() const {
    return UnscramblePassword(CServerConnection::kLoginKey, Settings()->Shown(kPassword));
}

void CLoginView::OnUpdate(int32_t hint, const CUpdateHint&) {
    if (hint != HINT_MAY_CLOSE) return;
    SaveUser();
    // SavePassword also answers true while the settings are incomplete, so that case is tested on
    // its own; it refuses the close without asking about the password.
    if (!Settings()->Complete() || !SavePassword()) RefuseClose();
}

void CLoginView::Leave() {
    SaveUser();
    // A cancelled verification does not hold the view back: the box gets the old password again
    // and the answer is dropped.
    SavePassword();
}

void CLoginView::SaveUser() {
    // Until the settings have arrived the box may not hold the engine's value, and saving it could
    // overwrite the real one.
    if (!Settings()->Complete()) return;
    Settings()->SetField(kUser, m_user->text().toStdString());
    if (Settings()->Edited(kUser)) Settings()->Write(kUser);
}

bool CLoginView::SavePassword() {
    std::string typed = m_password->text().toStdString();
    std::string shown = Settings()->Complete() ? ShownPassword() : "";
    // The verify dialog takes the focus from the password box, which ends its editing and calls
    // this method again; m_verifying makes that inner call return at once. Unchanged text also
    // returns true, so leaving the box without typing asks nothing.
    if (m_verifying || !Settings()->Complete() || typed == shown) return true;
    m_verifying = true;
    CVerifyPasswordDlg verify(shown, typed, this);
    bool verified = verify.exec() == QDialog::Accepted;
    m_verifying = false;
    if (!verified) {
        // With the old text back, a later call finds typed equal to shown and does not ask again.
        m_password->setText(QString::fromStdString(shown));
        return false;
    }
    Settings()->SetField(kPassword, ScramblePassword(CServerConnection::kLoginKey, typed));
    Settings()->Write(kPassword);
    return true;
}

CPerformanceView::CPerformanceView(const ViewContext& context) : CDVFormView(context, help_id::kPerformance) {
    auto* layout = new QVBoxLayout(this);
    auto* readLabel = new QLabel("Information read from cache:", this);
    layout->addWidget(readLabel);
    m_bar = new QProgressBar(this);
    // Progress is counted in thousandths, so 250 fills a quarter of the bar; QProgressBar ignores
    // values outside the range.
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    readLabel->setBuddy(m_bar);
    layout->addWidget(m_bar);
    m_share = new QLabel(this);
    layout->addWidget(m_share);
    auto* grid = new QFormLayout;
    auto value = [&](const char* caption) {
        auto* label = new QLabel(this);
        auto* title = new QLabel(caption, this);
        title->setBuddy(label);
        label->setAccessibleName(QString(caption).remove(':'));
        grid->addRow(title, label);
        return label;
    };
    m_cacheSize = value("Cache Size:");
    m_freeSpace = value("Free Disk Space:");
    // OnUpdate pairs these captions with shown.filtered by index, so both need the same order.
    const char* filtered[] = {"Ads:",          "Background Images:", "Background Sound:", "Pop-up Windows:",
                              "Auto Refresh:", "Java Applets:",      "Java Script:",      "VB Script:"};
    for (size_t i = 0; i < m_filtered.size(); ++i)
        m_filtered[i] = value(filtered[i]);
    layout->addLayout(grid);
    m_reset = new QPushButton("&Reset", this);
    m_reset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_reset);
    layout->addStretch();
    connect(m_reset, &QPushButton::clicked, this, [this] { OnCommand(kResetCommand); });
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Looked up on each tick, because the item can go while the timer still runs.
        if (CDVPerformance* performance = Performance()) performance->PollStatistics();
    });
    m_timer.start(1000);
    if (CDVPerformance* performance = Performance()) performance->PollStatistics();
}

CDVPerformance* CPerformanceView::Performance() const {
    return dynamic_cast<CDVPerformance*>(Item());
}

bool CPerformanceView::TakesCommand(int32_t command) const {
    return command == kResetCommand || CDVFormView::TakesCommand(command);
}

void CPerformanceView::OnCommand(int32_t command) {
    if (command == kResetCommand && Performance()) Performance()->ResetStatistics();
}

void CPerformanceView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    CDVFormView::OnUpdate(hint, data);
    // The document's hints also reach views of other items, so figures for another item are
    // skipped. The cast below relies on HINT_STATISTICS carrying a CPerformance.
    if (hint != HINT_STATISTICS || data.item != Item() || !data.record) return;
    PerformanceShown shown = ShowPerformance(static_cast<const CPerformance&>(*data.record));
    m_bar->setValue(shown.progress);
    m_share->setText(QString::fromStdString(shown.cacheShare));
    m_cacheSize->setText(QString::fromStdString(shown.cacheSize));
    m_freeSpace->setText(QString::fromStdString(shown.freeSpace));
    for (size_t i = 0; i < m_filtered.size(); ++i)
        m_filtered[i]->setText(QString::fromStdString(shown.filtered[i]));
}

CFolderTextView::CFolderTextView(const ViewContext& context, int32_t helpId, const char* text)
    : CDVFormView(context, helpId) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    // Wrapping lets a long text fit a narrow pane.
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
}
