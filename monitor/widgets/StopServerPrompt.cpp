/*
 * Stops the engine, first putting a warning to the user if the engine's own setting asks for one.
 * Run sends the question and returns; OnEngineMessage picks out the reply and either opens the
 * dialog or shuts the engine down at once. m_asked marks the question still unanswered and
 * m_dialog the open warning, and both turn null by themselves when their object is deleted.
 */
#include "monitor/widgets/StopServerPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>

#include "shared/records/MonitorCodes.h"

namespace {
constexpr const char* kWarnSetting = "WarnBeforeClosing";
}  // namespace

CStopServerPrompt::CStopServerPrompt(CMonitorApp& app, QObject* parent) : QObject(parent), m_app(app) {
    connect(&m_app, &CMonitorApp::engineMessage, this, &CStopServerPrompt::OnEngineMessage);
}

CStopServerPrompt::~CStopServerPrompt() {
    // The dialog has no parent, so it is deleted here; after it has closed and deleted itself the
    // pointer is null and nothing happens.
    delete m_dialog;
}

void CStopServerPrompt::Run() {
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    CMonitorClientSocket* socket = m_app.Socket();
    if (!socket || !socket->IsConnected()) {
        // An engine out of reach hears nothing either way.
        m_app.ShutDownEngine();
        return;
    }
    // Set before the request goes out, so the reply finds its question marked.
    m_asked = socket;
    socket->RequestConfigOption(true, kWarnSetting);
}

void CStopServerPrompt::OnEngineMessage(const CDVMessage& message) {
    if (!m_asked || m_asked != m_app.Socket() || message.m_code != MON_REP_SETUP_VALUE) return;
    CDVMessage split(message);
    split.SplitText();
    if (split.m_firstWord != kWarnSetting) return;
    // Cleared before acting, so a repeated reply can neither open a second warning nor stop the
    // engine again.
    m_asked.clear();
    // Text that does not start with a number counts as 0, which means no warning.
    if (std::atoi(split.m_rest.c_str()) != 0)
        Ask();
    else
        m_app.ShutDownEngine();
}

void CStopServerPrompt::Ask() {
    auto* dialog = new QDialog;
    dialog->setWindowTitle(QString::fromUtf8(kTitle));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* icon = new QLabel(dialog);
    int size = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QString::fromUtf8(kText), dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(360);
    row->addWidget(text, 1);
    // Shown only while the engine warns, so never ticked at first.
    auto* dontWarn = new QCheckBox(QStringLiteral("&Don't warn me again"), dialog);
    layout->addWidget(dontWarn);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("&Yes"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("&No"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Only acceptance is connected: No, Escape and the close button leave both the engine and its
    // setting alone.
    connect(dialog, &QDialog::accepted, this, [this, dontWarn] { StopEngine(!dontWarn->isChecked()); });
    m_dialog = dialog;
    QApplication::beep();
    dialog->open();
}

// If the connection went while the warning was open, the choice is not sent, but the shutdown is
// still requested.
void CStopServerPrompt::StopEngine(bool warnAgain) {
    // One connection keeps the order: the engine stores the choice before it stops.
    if (CMonitorClientSocket* socket = m_app.Socket())
        socket->SetConfigOptionInt(kWarnSetting, warnAgain ? 1 : 0);
    m_app.ShutDownEngine();
}
