// The monitor program's face: the notification-area icon with the state's picture and tip, and its
// menu, rebuilt each time it opens. A StatusNotifierItem host sends no double click, so a single
// activation runs the default entry too. Without a notification area the program runs on and adds
// its icon once one appears.
#pragma once

#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdint>

#include "monitor/core/MonitorApp.h"
#include "monitor/widgets/StopServerPrompt.h"
#include "ui/CoolMenuManager.h"

class CMonitorTray : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTrayLookMs = 2000;

    explicit CMonitorTray(CMonitorApp& app, QObject* parent = nullptr);
    ~CMonitorTray() override;

    // Shows the icon, or says that there is no notification area yet.
    void Start();

    QSystemTrayIcon& Icon() { return m_icon; }
    QMenu& Menu() { return m_menu; }
    // Fills the menu from the program's state and the clients' last complete lists; then asks every
    // client for its items again, for the next opening.
    void RebuildMenu();
    void RunCommand(int32_t command);
    // The open box, when one is (the engine's message or the disconnect question).
    QMessageBox* OpenBox() const { return m_box; }

  signals:
    // Status, Properties or About: the windows that show them are the caller's.
    void windowRequested(int32_t command);

  private:
    void Refresh();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void ShowEngineMessage(const QString& text, uint32_t style);
    void WatchForTray();

    CMonitorApp& m_app;
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    CCoolMenuManager m_menuImages;
    QTimer m_trayLook;
    QPointer<QMessageBox> m_box;
    CStopServerPrompt m_stopServer{m_app};
};
