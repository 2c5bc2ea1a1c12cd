// The monitor program without its windows: the engine connection and what it last reported, the
// sampling of the link's traffic, the menu-link listener, the tray's icon, tip and menu, and the
// commands the menu gives. A 100 ms timer keeps the connection; every time is read from the clock
// the program passes, so the tests can step it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/core/ConnectionSwitch.h"
#include "monitor/core/LocalDialer.h"
#include "monitor/core/MenuLinkListener.h"
#include "monitor/core/MonitorClientSocket.h"
#include "monitor/core/TrayIconChooser.h"
#include "monitor/core/TrayMenu.h"
#include "shared/records/DvInformation.h"

class CMonitorApp : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<int64_t()>;
    static constexpr int kTimerMs = 100;
    static constexpr int64_t kSampleEveryMs = 500;
    static constexpr int64_t kQuietTrafficMs = 15000;

    // `programFolder`: where the program lies (tools beside it, the engine host, the facts file).
    explicit CMonitorApp(std::string programFolder, Clock clock = {}, QObject* parent = nullptr);
    ~CMonitorApp() override;

    // Opens the menu-link listener, takes Setup "NoConnectSwitch" and starts the timer that keeps
    // the connection.
    void Start();
    // Socket upkeep, sampling, the connection-switch questions and the icon; run on every tick.
    void MaintainConnection();
    void OnEngineMessage(const CDVMessage& message);

    int32_t State() const { return m_state; }
    int32_t IconId() const { return m_iconId; }
    std::string StateText() const { return CTrayIconChooser::StateText(m_state); }
    const std::string& ConnectionName() const { return m_connectionName; }
    // The link a dial notice names (the Status windows take it from 2004).
    void SetConnectionName(std::string name) { m_connectionName = std::move(name); }
    int32_t AllowAdvanced() const { return m_allowAdvanced; }
    int32_t AllowRemoteDisconnect() const { return m_allowRemoteDisconnect; }
    int32_t SatelliteAvailable() const { return m_satelliteAvailable; }
    int32_t AllowConfigDialer() const { return m_allowConfigDialer; }
    int32_t AllowConfigIcs() const { return m_allowConfigIcs; }
    int32_t AllowRemoteConfig() const { return m_allowRemoteConfig; }
    int32_t AllowLanTest() const { return m_allowLanTest; }
    int32_t IcsAvailable() const { return m_icsAvailable; }
    bool SampleOutstanding() const { return m_sampleOutstanding; }
    int64_t LastTrafficTime() const { return m_lastTrafficTime; }
    const CDvInformation& Facts() const { return m_facts; }
    bool FactsReceived() const { return m_factsReceived; }
    CMonitorClientSocket* Socket() const { return m_socket.get(); }
    CMenuLinkListener& Listener() { return m_listener; }
    const std::string& ProgramFolder() const { return m_programFolder; }
    // This computer's own dialling, started with the program.
    CLocalDialer& LocalDialer() { return m_localDialer; }
    // The entry "Select Dial-Up" dials: kept and handed to the local dialer.
    void SetDialEntryName(const std::string& name) { m_localDialer.SetEntryName(name); }
    void SetDialUserID(const std::string& userId) { m_localDialer.SetUserId(userId); }
    void SetDialPassword(const std::string& password) { m_localDialer.SetPassword(password); }
    std::string GetDialEntryName() const { return m_localDialer.EntryName(); }

    // The engine address is this computer's (Start and Stop Server show).
    bool IsLocalEngine() const;
    // The engine's switch, an unreachable engine or an engine on this computer.
    bool IsAdvanced() const;
    std::vector<TrayMenuEntry> TrayMenu() const;
    // A tray command: the program's own that need no window, or a client's item.
    void RunCommand(int32_t command);

    void Connect();
    // True when Disconnect should ask first: traffic in the last 15 s.
    bool DisconnectNeedsQuestion() const;
    void Disconnect();
    void ShutDownEngine();
    // The General page's: a changed address or port drops the engine connection at once; the next
    // one is made right after, to the new place, without waiting here.
    void SetEngineAddress(const std::string& address);
    void SetEnginePort(int32_t port);
    // The engine's unit through systemd when installed, else the Spindrel host beside the program or
    // on PATH. False when none could be started.
    bool StartLocalEngineHost();

    // The open Properties sheet and Status window (null when closed): while one is open the tray
    // menu keeps only what brings it forward.
    void SetPropertySheet(QObject* sheet) { m_propertySheet = sheet; }
    void SetStatusDialog(QObject* dialog) { m_statusDialog = dialog; }
    QObject* PropertySheet() const { return m_propertySheet; }
    QObject* StatusDialog() const { return m_statusDialog; }

    // While About or "Select Dial-Up" is open the tray menu shows nothing; each counts as open
    // until it is closed (null) or destroyed.
    void SetAboutDialog(QObject* about) { m_aboutDialog = about; }
    QObject* AboutDialog() const { return m_aboutDialog; }
    void DialogOpened(QObject* dialog);
    void DialogClosed(QObject* dialog);
    bool OtherDialogOpen() const;
    // The program's version, "N/A" when the build names none.
    static std::string GetVersionText();

    // The connection-switch questions: the answers to serverShutDown and serverOnline. True from
    // ServerShutDownAnswered: Dial, so "Select Dial-Up" is to be shown, and SelectDialUpEnded
    // follows once it closes.
    const CConnectionSwitch& ConnectionSwitch() const { return m_switch; }
    bool ServerShutDownAnswered(int32_t answer);
    void SelectDialUpEnded();
    void ServerOnlineAnswered(int32_t answer);
    // Back to the engine's connection: this computer's own dial is hung up. (The settings of the
    // gateway client and the browser that went with it have no reader here.)
    void SwitchToSharedConnection();

    // A box for message 58 was closed: the next one may be shown.
    void MessageBoxClosed() { m_messageBoxOpen = false; }

    // The one-shot mode: asks for the facts, waits up to `waitMs` for them (or a failed
    // connection) and writes them; the file's path.
    std::string CollectInformation(int waitMs);

  signals:
    // The icon id or the state text changed.
    void trayChanged();
    // Message 58: a text to show as plain text, with the message's box style.
    void engineMessageBox(const QString& text, uint32_t style);
    void factsReceived();
    // Every message of the engine, any code and sign, after the program handled it.
    void engineMessage(const CDVMessage& message);
    // Close (1037) was chosen.
    void quitRequested();
    // The engine of another computer became unreachable, or reachable again: the question to ask.
    void serverShutDown();
    void serverOnline();

  private:
    int64_t Now() const { return m_clock(); }
    void NewSocket();
    // The connection is gone on the program's own wish: a new one follows on the next turn of the
    // event loop.
    void DropSocket();
    void OnSocketConnected();
    void OnSocketFailed();
    void HandleEngineMessage(const CDVMessage& message);
    void SetState(int32_t state);
    void RefreshIcon();
    void OnPerformance(const CDVMessage& message);
    void OnInformation(const CDVMessage& message);
    void AskAboutSwitch();
    void StoreLastServerState();
    void SetProfileAddress(const std::string& address);

    std::string m_programFolder;
    Clock m_clock;
    QTimer m_timer;
    std::unique_ptr<CMonitorClientSocket> m_socket;
    CMenuLinkListener m_listener;
    CTrayIconChooser m_chooser;
    int32_t m_state = 4;
    int32_t m_iconId = -1;
    std::string m_tip;
    std::string m_connectionName;
    int32_t m_allowConfigDialer = 0, m_allowConfigIcs = 0, m_allowRemoteConfig = 0, m_allowLanTest = 0;
    int32_t m_allowAdvanced = 0, m_allowRemoteDisconnect = 1;
    int32_t m_icsAvailable = 0, m_satelliteAvailable = 0;
    uint32_t m_lastBytesReceived = 0, m_lastBytesSent = 0;
    int64_t m_lastTrafficTime = 0;
    int64_t m_lastSampleTime = 0;
    bool m_sampleOutstanding = false;
    bool m_messageBoxOpen = false;
    QPointer<QObject> m_propertySheet, m_statusDialog, m_aboutDialog;
    CDvInformation m_facts;
    bool m_factsReceived = false;
    CConnectionSwitch m_switch{false, 0, 0};
    // Setup "EngineIPAddr" as the profile has it ("127.0.0.1" when unset), kept rather than read on
    // every tick; the program itself is the one that changes it.
    std::string m_profileAddress;
    std::vector<QPointer<QObject>> m_otherDialogs;
    // Last, so that it stops first at exit.
    CLocalDialer m_localDialer;
};
