// The monitor engine's application object: owns the sink window, the link parts, the IP-range list
// and both listeners; keeps the settings and the dial-on-demand values; computes the state word of
// the Internet link and tells monitor programs when it changes. Everything runs on the host's
// thread inside Run's loop; the dialer reaches it only by posted notices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "monitor-engine/MonitorLinks.h"
#include "monitor-engine/MonitorSettings.h"
#include "platform/NamedMutex.h"
#include "platform/Types.h"
#include "shared/records/DodEntry.h"

class CIpRangeList;
class CMonitorListenSocket;
class CMonitorSinkWnd;
class CIcsConf;

class CMonitorEngineApp {
  public:
    using LinksMaker = std::function<MonitorLinks()>;

    explicit CMonitorEngineApp(LinksMaker makeLinks = MonitorLinks::Make);
    ~CMonitorEngineApp();
    CMonitorEngineApp(const CMonitorEngineApp&) = delete;
    CMonitorEngineApp& operator=(const CMonitorEngineApp&) = delete;

    // Finds the module folder; false (and the reason in LoadRefusal) when the state folder cannot
    // be used.
    bool InitInstance();
    const std::string& LoadRefusal() const { return m_loadRefusal; }
    // 0 when running; -1 when refused (another engine runs, or the state folder is unusable).
    int Initialize();
    // 1 when done; 0 while a dial is under way or when already stopped.
    int ShutDown();
    // Runs the engine's loop on the calling thread until it is asked to end.
    void Run();
    // From any thread: ends the loop.
    int PostShutDown();
    const std::string& GetVersion() const { return m_version; }
    void SetStartedAsService() { m_startedAsService = true; }
    bool IsInitializing() const { return m_initializing; }
    bool IsRunning() const { return m_sink != nullptr; }

    // Bits of MonitorState: 17, 8, 2 or 1.
    int32_t GetStateWord();
    // Empty unless connected through the own link or dialling.
    std::string GetConnectionName();
    // Keeps the listeners alive and tells the monitors when the state word changed.
    void PollState();
    void Connect();
    void Disconnect();
    // A dial progress notice, on the engine's thread: told to every monitor.
    void OnDialerNotice(int32_t state, int32_t error);
    // Ends the loop; a monitor's shutdown and the stop mutex do not ask.
    void RequestShutDown();

    CMonitorSettings& Settings() { return m_settings; }
    // After a Setup value was written by name: its setter's effect. `previous` is the value before.
    void ApplySetup(const std::string& key, const std::string& previous);
    // Loads the dial-on-demand values again and hands them to the dialer.
    void LoadDialOnDemand();
    // The Name rule: the stored name, else the first phone-book entry whose credentials can be read.
    std::string GetDialEntryName();
    CDodEntry GetDodEntry();
    void SetDodEntry(const CDodEntry& entry);

    CIpRangeList* IpRanges() const { return m_ipRanges.get(); }
    IDialerLink* Dialer() const { return m_links.dialer.get(); }
    ISharingControl* Sharing() const { return m_links.sharing.get(); }
    ITrafficCounters* Traffic() const { return m_links.traffic.get(); }
    bool IsIcsAvailable() const { return Sharing() && Sharing()->IsUsable(); }

    // Calls `fn` for each listener that exists, the configured address's first.
    void ForEachListener(const std::function<void(CMonitorListenSocket&)>& fn);
    // The listener rebuild after Port or IpAddr changed waits until the running command returns:
    // the command's own connection belongs to a listener that goes.
    void RebuildListenersLater();
    // A text for the administrator: one line on standard error.
    static void ShowMessage(const std::string& text);

    const std::string& ModuleFolder() const { return m_moduleFolder; }
    const std::string& IpRangeFile() const { return m_ipRangeFile; }

  private:
    void CreateListeners(bool reportFailure);
    void DeleteListeners();
    void SendToAll(const std::function<void(CMonitorListenSocket&)>& send) { ForEachListener(send); }
    void StoreDialText(const char* name, const std::string& value);
    void HandEntryToDialer();
    // Switches sharing on again when it was on.
    void RestoreSharing();

    LinksMaker m_makeLinks;
    MonitorLinks m_links;
    CMonitorSettings m_settings;
    std::string m_loadRefusal;
    std::string m_moduleFolder;
    std::string m_ipRangeFile;
    std::string m_version;
    NamedMutex m_engineMutex;
    DWORD m_threadId = 0;
    bool m_startedAsService = false;
    bool m_initializing = false;
    bool m_shuttingDown = false;
    bool m_dialRequested = false;
    bool m_rebuildPending = false;
    int32_t m_lastState = 0;
    std::string m_connectionName;
    std::string m_dialProgressText;
    CMonitorSettings::DialOnDemand m_dod;
    std::unique_ptr<CMonitorSinkWnd> m_sink;
    std::unique_ptr<CIpRangeList> m_ipRanges;
    std::unique_ptr<CMonitorListenSocket> m_listener;
    std::unique_ptr<CMonitorListenSocket> m_loopback;
};

// The library's one application object.
CMonitorEngineApp& MonitorApp();
