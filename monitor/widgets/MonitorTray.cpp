/*
 * Shows the program's state as a notification-area icon and menu, and turns clicks back into
 * commands. State changes arrive as signals and refresh only the icon and its tip; the menu is
 * filled when it is about to show. Menu picks and icon activations meet in RunCommand, which
 * passes window commands out as a signal, handles a few itself and hands the rest to the program.
 */
#include "monitor/widgets/MonitorTray.h"

#include <QApplication>
#include <QTextStream>

#include "monitor/core/MonitorStrings.h"
#include "monitor/widgets/DisconnectQuestion.h"
#include "monitor/widgets/TrayArtwork.h"
#include "platform/StringTable.h"
#include "ui/MessageBoxIcon.h"
#include "ui/PopupMenuBuilder.h"

CMonitorTray::CMonitorTray(CMonitorApp& app, QObject* parent) : QObject(parent), m_app(app) {
    m_menuImages.LoadToolbar(trayartwork::ToolbarStrip(), trayartwork::kToolbarImageSize,
                             trayartwork::ToolbarCommands());
    m_menu.setTitle(QStringLiteral("Vantorix"));
    m_icon.setContextMenu(&m_menu);
    connect(&m_menu, &QMenu::aboutToShow, this, &CMonitorTray::RebuildMenu);
    connect(&m_menu, &QMenu::triggered, this, [this](QAction* action) { RunCommand(CommandOf(action)); });
    connect(&m_icon, &QSystemTrayIcon::activated, this, &CMonitorTray::OnActivated);
    connect(&m_app, &CMonitorApp::trayChanged, this, &CMonitorTray::Refresh);
    connect(&m_app, &CMonitorApp::engineMessageBox, this, &CMonitorTray::ShowEngineMessage);
    connect(&m_trayLook, &QTimer::timeout, this, &CMonitorTray::WatchForTray);
    // The icon needs its picture and tip before Start shows it, without waiting for the first
    // trayChanged.
    Refresh();
}

CMonitorTray::~CMonitorTray() {
    // An engine message box is made without a parent, so one still open has to be deleted here.
    // The QPointer is null once a closed box has deleted itself.
    delete m_box;
}

void CMonitorTray::Start() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon.show();
        return;
    }
    monitorstrings::Register();
    QTextStream(stderr) << QString::fromStdString(LoadString(monitorstrings::kNoNotificationArea)) << "\n";
    m_trayLook.start(kTrayLookMs);
}

void CMonitorTray::WatchForTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_trayLook.stop();
    m_icon.show();
}

void CMonitorTray::Refresh() {
    m_icon.setIcon(trayartwork::TrayIcon(m_app.IconId()));
    m_icon.setToolTip(QString::fromStdString(m_app.StateText()));
}

void CMonitorTray::RebuildMenu() {
    m_menu.clear();
    // clear() removes the actions, but submenus made by addMenu stay children of m_menu; without
    // this each opening would leave another set behind.
    for (QMenu* old : m_menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // Plain entries gather in run and are written out whenever a submenu comes, which keeps the
    // order: for A, B, submenu S, C the menu gets A and B, then S, then C from the last AddTo.
    CPopupMenuBuilder run;
    for (const TrayMenuEntry& entry : m_app.TrayMenu()) {
        if (!entry.isSubmenu) {
            run.Add(entry.item);
            continue;
        }
        run.AddTo(m_menu);
        run.RemoveAll();
        CPopupMenuBuilder items;
        for (const CPopupMenuItem& item : entry.submenu)
            items.Add(item);
        QMenu* submenu = m_menu.addMenu(QString::fromStdString(entry.item.text));
        items.AddTo(*submenu);
    }
    run.AddTo(m_menu);
    m_menuImages.Decorate(m_menu);
    m_app.Listener().RequestAllItems();
}

void CMonitorTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
    // The first plain entry with the 0x1000 bit is the one run. The list is asked for afresh, so
    // the choice follows the present state and not the menu last built.
    for (const TrayMenuEntry& entry : m_app.TrayMenu())
        if (!entry.isSubmenu && (entry.item.flags & 0x1000)) {
            RunCommand(entry.item.command);
            return;
        }
}

void CMonitorTray::RunCommand(int32_t command) {
    switch (command) {
        case traycommands::kStatus:
        case traycommands::kProperties:
        case traycommands::kAbout:
            emit windowRequested(command);
            return;
        case traycommands::kDisconnect:
            // One box at a time: a question waits for the open one.
            if (m_box && m_app.DisconnectNeedsQuestion()) return;
            if (QMessageBox* box = DisconnectOrAsk(m_app)) m_box = box;
            return;
        case traycommands::kClose:
            QApplication::quit();
            return;
        case traycommands::kStopServer:
            m_stopServer.Run();
            return;
        default:
            m_app.RunCommand(command);
    }
}

void CMonitorTray::ShowEngineMessage(const QString& text, uint32_t style) {
    // Not modal: a box never holds the program's loop, so the stop mutex is seen while it is open.
    auto* box = new QMessageBox(MessageBoxIconOf(style), QStringLiteral("Vantorix"), text, QMessageBox::Ok);
    // The text is the engine's, so it is shown as it stands, with no markup interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Sent for a dismissal as well as for OK, so the program hears of every close.
    connect(box, &QMessageBox::finished, &m_app, &CMonitorApp::MessageBoxClosed);
    m_box = box;
    box->open();
}
