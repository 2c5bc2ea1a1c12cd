/*
 * Builds the Properties sheet from facts about the engine taken once, at construction, so its set
 * of pages stays fixed while it is open. It registers itself with the program until it is
 * destroyed. The position is read on the first show and written once, when the dialog finishes or,
 * failing that, when it is destroyed.
 */
#include "monitor/widgets/PropertiesDlg.h"

#include <QKeyEvent>
#include <QPushButton>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorStrings.h"
#include "monitor/core/TrayMenu.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/AboutDlg.h"
#include "monitor/widgets/ConnectionPage.h"
#include "monitor/widgets/DodOptions.h"
#include "monitor/widgets/GeneralOptions.h"
#include "monitor/widgets/ICSConfiguration.h"
#include "monitor/widgets/IpRangesPropPage.h"
#include "monitor/widgets/MonitorHelp.h"
#include "monitor/widgets/ServerOptions.h"
#include "monitor/widgets/TestLan.h"
#include "monitor/widgets/TrayArtwork.h"
#include "platform/StringTable.h"

namespace {

constexpr const char* kPosition = "Position";

}  // namespace

CPropertiesDlg::CPropertiesDlg(CMonitorApp& app, int* lastPage, QWidget* parent)
    : CPropertySheet(QStringLiteral("Vantorix"), kApplyButton, parent),
      m_app(app),
      m_pages(SheetPagesFor(SheetFactsOf(app))) {
    monitorstrings::Register();
    AddPages();
    RememberActivePageIn(lastPage);
    // Windows have no sheet menu to extend here: About is a button.
    QPushButton* about =
        AddButton(QString::fromStdString(LoadString(monitorstrings::kAbout)), QDialogButtonBox::HelpRole);
    connect(about, &QPushButton::clicked, this, [this] { OpenAboutDialog(m_app, this); });
    connect(&m_app, &CMonitorApp::engineMessage, this, &CPropertiesDlg::HandToPages);
    connect(&m_app, &CMonitorApp::trayChanged, this, &CPropertiesDlg::FollowTrayIcon);
    FollowTrayIcon();
    m_app.SetPropertySheet(this);
}

CPropertiesDlg::~CPropertiesDlg() {
    // Clears only its own registration; a sheet registered since then stays.
    if (m_app.PropertySheet() == this) m_app.SetPropertySheet(nullptr);
    // A sheet deleted while open never reaches done(), so the position is saved here too; m_saved
    // makes this do nothing after a normal close.
    SavePosition();
}

void CPropertiesDlg::AddPages() {
    auto* connection = new CConnectionPage(m_app);
    connect(connection, &CConnectionPage::statusOnlyRequested, this, [this] {
        // The sheet's deletion on close is deferred, so the signal can still be sent after
        // reject().
        reject();
        emit windowRequested(traycommands::kStatus);
    });
    AddPage(connection);
    AddPage(new CGeneralOptions(m_app));
    if (m_pages.testLan) AddPage(new CTestLan(m_app));
    if (m_pages.server) {
        AddPage(new CServerOptions(m_app));
        AddPage(new CIpRangesPropPage(m_app));
    }
    if (m_pages.ics) AddPage(new CICSConfiguration(m_app));
    if (m_pages.dial) AddPage(new CDodOptions(m_app));
}

void CPropertiesDlg::FollowTrayIcon() {
    setWindowIcon(trayartwork::TrayIcon(m_app.IconId()));
}

void CPropertiesDlg::showEvent(QShowEvent* event) {
    // Only the first show moves the sheet, so a later one leaves it where the user put it. A sheet
    // that was never shown keeps m_placed false and cannot overwrite the kept position.
    if (!m_placed) {
        m_placed = true;
        vantorix::WindowPosition kept = vantorix::LoadPosition(kPosition);
        if (kept.IsKept()) move(kept.left, kept.top);
    }
    CPropertySheet::showEvent(event);
}

void CPropertiesDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (CPropertyPage* page = GetActivePage()) ShowMonitorHelp(this, page->HelpId());
        return;
    }
    CPropertySheet::keyPressEvent(event);
}

void CPropertiesDlg::done(int result) {
    SavePosition();
    CPropertySheet::done(result);
}

void CPropertiesDlg::SavePosition() {
    if (m_saved || !m_placed) return;
    m_saved = true;
    QRect frame = frameGeometry();
    // QRect's right() and bottom() name the last pixel inside, so one is added to store exclusive
    // edges: left 100 and width 400 give right() 499, kept as 500.
    vantorix::SavePosition(kPosition, {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1});
}
