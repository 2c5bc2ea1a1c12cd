/*
 * Puts the shared connection panel in a fixed-size window whose title and Advanced button follow
 * the panel's view. The constructor registers the window with the application, and the destructor
 * takes it off again. The stored position is applied at the first show and written back once, when
 * the dialog ends or at the latest when it is destroyed.
 */
#include "monitor/widgets/StatusDlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorStrings.h"
#include "monitor/core/TrayMenu.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/AboutDlg.h"
#include "monitor/widgets/ConnectionPanel.h"
#include "monitor/widgets/MonitorHelp.h"
#include "monitor/widgets/TrayArtwork.h"
#include "platform/StringTable.h"

namespace {

constexpr const char* kPosition = "Position2";

}  // namespace

CStatusDlg::CStatusDlg(CMonitorApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
    monitorstrings::Register();
    // An ordinary window of its own: it may be the program's only one, without a notification area.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_panel = new CConnectionPanel(app, CConnectionModel::Window::kStatusDialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    m_advanced = buttons->addButton(tr("&Advanced..."), QDialogButtonBox::ActionRole);
    QPushButton* about = buttons->addButton(QString::fromStdString(LoadString(monitorstrings::kAbout)),
                                            QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_advanced, &QPushButton::clicked, this, [this] {
        // Ending the dialog first saves its position through done() and hides it, so the window
        // asked for next does not open beside it.
        reject();
        emit windowRequested(traycommands::kProperties);
    });
    connect(about, &QPushButton::clicked, this, [this] { OpenAboutDialog(m_app, this); });

    auto* layout = new QVBoxLayout(this);
    // Without the maker's picture the window ends right below the buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_panel);
    layout->addWidget(buttons);
    // The picture link goes below the buttons, where the window is cut when "ShowAds" is 0.
    layout->addWidget(m_panel->AdsArea());

    connect(m_panel, &CConnectionPanel::viewChanged, this, &CStatusDlg::FollowView);
    connect(&m_app, &CMonitorApp::trayChanged, this,
            [this] { setWindowIcon(trayartwork::TrayIcon(m_app.IconId())); });
    // The connection above brings later changes only, so the first icon is set here.
    setWindowIcon(trayartwork::TrayIcon(m_app.IconId()));
    FollowView();
    m_app.SetStatusDialog(this);
}

CStatusDlg::~CStatusDlg() {
    // Another status window may have registered since; its entry must stay.
    if (m_app.StatusDialog() == this) m_app.SetStatusDialog(nullptr);
    SavePosition();
}

void CStatusDlg::FollowView() {
    QString title = QString::fromStdString(m_panel->View().title);
    if (windowTitle() != title) setWindowTitle(title);
    m_advanced->setVisible(m_panel->View().advancedVisible);
}

void CStatusDlg::showEvent(QShowEvent* event) {
    // Only the first show moves the window. A later one leaves it where the user put it.
    if (!m_placed) {
        m_placed = true;
        vantorix::WindowPosition kept = vantorix::LoadPosition(kPosition);
        if (kept.IsKept()) move(kept.left, kept.top);
    }
    QDialog::showEvent(event);
}

void CStatusDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowMonitorHelp(this, kHelpId);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CStatusDlg::done(int result) {
    // The frame is measured before QDialog::done hides the window.
    SavePosition();
    QDialog::done(result);
}

void CStatusDlg::SavePosition() {
    // A window never shown has no position worth keeping, and m_saved makes the destructor's call
    // after done() do nothing.
    if (m_saved || !m_placed) return;
    m_saved = true;
    QRect frame = frameGeometry();
    // QRect's right() and bottom() name the last pixel inside, so one is added: a frame at 100,
    // 300 wide, has right() 399 and is stored as 100 to 400.
    vantorix::SavePosition(kPosition, {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1});
}
