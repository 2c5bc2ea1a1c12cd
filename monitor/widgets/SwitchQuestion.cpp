/*
 * Builds two ready-made questions whose answer is the dialog's result code. Each factory passes
 * its words, pictures and help topic to the private constructor and then adds its answers with
 * AddButton, which ties a click to done() with that answer's number. The number is also kept on
 * the button as a property, by which Button finds it again. Nothing waits here, so the caller
 * connects to finished() before calling Show.
 */
#include "monitor/widgets/SwitchQuestion.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/core/ConnectionSwitch.h"
#include "monitor/core/TrayIconChooser.h"
#include "monitor/widgets/MonitorHelp.h"
#include "monitor/widgets/TrayArtwork.h"

namespace {

constexpr const char* kShutDownText =
    "The Internet Sharing PC is unavailable: it may have been shut down, or the Vantorix Server on "
    "it has stopped.\n\nChoose Dial... to connect to the Internet from this computer, Retry to ask "
    "again in a little while, or Cancel.";
constexpr const char* kOnlineText =
    "The Internet Sharing PC is available again.\n\nDo you want to connect to the Internet through "
    "the Internet Sharing PC?";

}  // namespace

// The dialog comes back hidden, and without a parent it belongs to the caller.
CSwitchQuestion* CSwitchQuestion::NewServerShutDown(QWidget* parent) {
    auto* question =
        new CSwitchQuestion(tr("Server Shut Down"), tr(kShutDownText), QStyle::SP_MessageBoxWarning,
                            CTrayIconChooser::kUnavailableIcon, kShutDownHelp, parent);
    question->AddButton(tr("&Dial..."), CConnectionSwitch::kDial);
    question->AddButton(tr("&Retry"), CConnectionSwitch::kRetry)->setDefault(true);
    question->AddButton(tr("Cancel"), CConnectionSwitch::kCancel);
    return question;
}

// By the header's numbers Yes is 1, as Cancel is in the other question, so a result means
// something only together with the question it came from.
CSwitchQuestion* CSwitchQuestion::NewServerOnline(QWidget* parent) {
    auto* question = new CSwitchQuestion(tr("Server Online"), tr(kOnlineText), QStyle::SP_MessageBoxQuestion,
                                         CTrayIconChooser::kConnectedIcon, kOnlineHelp, parent);
    question->AddButton(tr("&Yes"), CConnectionSwitch::kYes)->setDefault(true);
    question->AddButton(tr("&No"), CConnectionSwitch::kNo);
    return question;
}

CSwitchQuestion::CSwitchQuestion(const QString& title, const QString& text, QStyle::StandardPixmap picture,
                                 int32_t smallIcon, int64_t helpId, QWidget* parent)
    : QDialog(parent), m_helpId(helpId), m_buttons(new QDialogButtonBox(this)) {
    setWindowTitle(title);
    setWindowIcon(trayartwork::TrayIcon(smallIcon));
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(style()->standardIcon(picture).pixmap(size, size));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QLabel(text, this);
    words->setWordWrap(true);
    words->setTextFormat(Qt::PlainText);
    words->setMinimumWidth(340);
    row->addWidget(words, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_buttons);
    QPushButton* help = m_buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
    // Dialog buttons are auto-default, so Help would otherwise take over the Enter key while it
    // has the focus.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { ShowMonitorHelp(this, m_helpId); });
}

QPushButton* CSwitchQuestion::AddButton(const QString& text, int result) {
    // The action role keeps the button box from accepting or rejecting on its own.
    QPushButton* button = m_buttons->addButton(text, QDialogButtonBox::ActionRole);
    button->setProperty("result", result);
    // A result of 1 equals QDialog::Accepted and also fires accepted(), whatever the button says,
    // so listeners should go by finished().
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

QPushButton* CSwitchQuestion::Button(int result) const {
    // Help carries no result property. Without the validity test its empty value would read as 0
    // and Button(0) would return Help instead of null.
    for (QAbstractButton* button : m_buttons->buttons())
        if (QVariant kept = button->property("result"); kept.isValid() && kept.toInt() == result)
            return static_cast<QPushButton*>(button);
    return nullptr;
}

void CSwitchQuestion::Show() {
    QApplication::beep();
    show();
    raise();
    activateWindow();
}

void CSwitchQuestion::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowMonitorHelp(this, m_helpId);
        return;
    }
    QDialog::keyPressEvent(event);
}
