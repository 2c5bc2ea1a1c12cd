// The engine's application object: lives as long as the library, builds every component in a fixed
// order on Initialize, tears them down in a fixed order on ShutDown, and reports status and errors
// to the host.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ConfigServerSlot.h"
#include "engine/core/EngineAccess.h"
#include "engine/core/EngineAccounting.h"
#include "engine/core/EngineClientLogin.h"
#include "engine/core/EngineConfigCodes.h"
#include "engine/core/EnginePrefetchContext.h"
#include "engine/core/EngineRequestLog.h"
#include "engine/core/EngineServiceSettings.h"
#include "engine/core/Proxies.h"
#include "engine/core/ServiceLink.h"
#include "engine/core/StatusDlg.h"
#include "engine/http/HttpServices.h"
#include "engine/prefetch/CollectPrefetchPage.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/rules/WordList.h"
#include "engine/services/ServiceContext.h"
#include "platform/NamedMutex.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "platform/Types.h"

class CDebugThread;
class CEngineSettings;
class CUsers;
class CUserGroups;
class CUsersAndGroups;
class CLogManager;
class CClientConnectionList;
class CIPMaskList;
class CDnsCache;
class CFilters;
class CSites;
class CAdSites;
class CFilterSiteRules;
class CReports;
class CSchedulerThread;
class CEngineSchedulerContext;
class CEngineReportsContext;
class CConfigListenSocket;
class CHttpCache;
class CPerformance;
class CLinkState;
class CMonitorMenuLink;
struct ClientListHooks;
struct HttpCacheOptions;

// It owns the services' contexts (access, accounting, request log, link, settings, client logins),
// each an object of its own over the parts the application makes, and the HTTP services, which own
// the HTTP cache.
class CEngineApp {
  public:
    // The host hears status as (string id, 0, text) and errors as (code, detail, text).
    using ReportCallback = void (*)(int32_t code, int32_t detail, const char* text);
    // The error code of the report that says why the engine refused to start.
    static constexpr int32_t kRefused = -1;

    CEngineApp();
    ~CEngineApp();
    CEngineApp(const CEngineApp&) = delete;
    CEngineApp& operator=(const CEngineApp&) = delete;

    // At library load: finds the instance folder and refuses when another engine runs.
    bool InitInstance();
    // At library unload (or process end).
    int ExitInstance();
    bool LoadRefused() const { return !m_loadRefusal.empty(); }
    const std::string& LoadRefusal() const { return m_loadRefusal; }

    int Initialize();
    // 1 when stopped, 0 when refused or when there was nothing to stop.
    int ShutDown();
    // Runs the main window's loop on the calling thread.
    void Run();
    // From any thread: ends the engine thread's loop.
    int PostShutDown();

    void SetStatusCallback(ReportCallback callback);
    void SetErrorCallback(ReportCallback callback);
    // `what`, when given, follows the status text in the host's report: several steps share a text.
    void ReportStatus(uint32_t id, const std::string& what = std::string());
    void ReportError(int32_t code, int32_t detail, const std::string& text);
    // A status line that has no string of its own; any thread.
    void ReportStatusText(const std::string& text);

    // "5.0.0.1" style; "N/A" when the build carries none.
    const std::string& GetFileVersion() const { return m_version; }
    // The tip the tray icon would show; the shutdown step's text while stopping.
    std::string GetTrayTip() const;
    void UpdateTrayTip(uint32_t stepId = 0);

    bool IsInitializing() const { return m_initializing; }
    bool IsStopping() const { return m_stopping; }
    bool IsStopped() const { return m_stopped; }
    // Until the engine starts to stop or the time has passed; true once it stops. Any thread.
    bool WaitForStop(std::chrono::milliseconds timeout);
    // The debug assistant's thread, which the engine ends and deletes when it stops.
    void AdoptDebugThread(std::unique_ptr<CDebugThread> thread);
    void SetStartedAsService() { m_startedAsService = true; }

    CEngineSettings& Settings() { return *m_settings; }
    // What every service is handed when it is made.
    ServiceContext MakeServiceContext();
    CEngineRequestLog& RequestLog() { return m_requestLog; }
    const ISettings& ServiceSettingsContext() const { return m_serviceSettings; }
    CStatusDlg* GetMainWnd() const { return m_mainWnd.get(); }

    // Starts the configuration program for this computer ("-localhost"); false when no copy started.
    bool StartConfigurationProgram();
    // Any thread: runs `fn` with the configuration server while it exists.
    void WithConfigServer(const std::function<void(CConfigListenSocket&)>& fn);
    // Code 58 with the value and the text to every configuration program.
    void BroadcastStatusText(const std::string& text, uint32_t value);
    // The records' hooks (ProxyRuntime.h) over this application's services; before records are made.
    void InstallProxyHooks();
    // What the service collection reads of the engine.
    CProxies::Engine ProxiesEngine();
    // Maintenance commands of the main window; they act on the components that exist.
    void CancelPrefetchRequests();
    void CancelScheduledRequests();

    const std::string& HostFolder() const { return m_hostFolder; }
    const std::string& DataFolder() const { return m_dataFolder; }
    // Data file base + extension, e.g. DataFile(".Users").
    std::string DataFile(const char* extension) const { return m_dataFileBase + extension; }

    // The user and group databases; null until Initialize loads them and after ShutDown.
    CUsers* Users() const { return m_users.get(); }
    CUserGroups* UserGroups() const { return m_userGroups.get(); }
    // The user whose assume entries claim the client address now; false when none.
    bool FindAssumedUser(std::string_view address, std::string& user) const;
    // Counters of a named user; nothing happens for an empty name.
    void AddUserSecondsOnline(std::string_view user, uint32_t seconds);
    // Renames a user or group in every rule that names it (the client list too, for a user).
    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);

    // The log manager, the client list and the engine-wide IP masks; null until Initialize makes
    // them and after ShutDown.
    CLogManager* LogManager() const { return m_logManager.get(); }
    CClientConnectionList* ClientList() const { return m_clients.get(); }
    CIPMaskList* IPMasks() const { return m_ipMasks.get(); }
    int32_t GetClientCount() const;

    // The computer the engine runs on, and the access decision.
    const std::string& GetComputerName() const { return m_machine.GetComputerName(); }
    const std::string& GetComputerAddress() const { return m_machine.GetComputerAddress(); }
    std::vector<std::string> GetLocalAddresses(bool lanFirst) const {
        return m_machine.GetLocalAddresses(lanFirst);
    }
    bool IsLocalAddress(std::string_view address) const { return m_machine.IsLocalAddress(address); }
    bool IsExternalAddress(std::string_view address) const { return m_machine.IsExternalAddress(address); }
    std::vector<std::string> GetDnsServers() const { return m_machine.GetDnsServers(); }

    // The DNS cache, the URL filters, the site lists and the content word lists; null until
    // Initialize makes them and after ShutDown.
    CDnsCache* DnsCache() const { return m_dnsCache.get(); }
    CFilters* PrefetchFilters() const { return m_prefetchFilters.get(); }
    CFilters* AlwaysCheckFilters() const { return m_alwaysCheckFilters.get(); }
    CSites* Sites() const { return m_sites.get(); }
    CAdSites* AdSites() const { return m_adSites.get(); }
    CFilterSiteRules* FilterSiteRules() const { return m_filterSiteRules.get(); }
    const CWordList* WordList(WordListKind kind) const { return m_wordLists[kind].get(); }

    // The HTTP cache; null when there is none. A request's m_connectionId names the transfer that
    // offers its answer: only that transfer adds to, finishes or releases the entry it began.
    CHttpCache* HttpCache() const { return m_http.Cache(); }
    // The HTTP services' maker, steps and cache.
    CHttpServices& HttpServices() { return m_http; }

    // The proxy services; null until Initialize makes them and after ShutDown.
    CProxies* Proxies() const { return m_proxies.get(); }
    CReports* Reports() const { return m_reports.get(); }
    // The scheduler, kept alive by the caller while it uses it; null when stopped.
    std::shared_ptr<CSchedulerThread> Scheduler() const;
    // Replaces the scheduler with a new one that loads the tasks from the file; the services drop
    // the work the old one started.
    void RestartScheduler();
    void SetSchedulerResult(uint32_t taskId, const std::string& text, int32_t code);
    CPrefetchThreadPool& PrefetchPool() { return *m_prefetchPool; }
    // On the main thread: runs the work other threads queued for it (the report builds' results).
    void RunReportWork();
    // Queues work for the main thread; dropped once the engine has stopped.
    void RunOnMainThread(std::function<void()> work);
    CTrafficTotals& Traffic() { return m_accounting.Traffic(); }
    // The seven traffic totals, the cache's size and the free megabytes where the cache lies; the
    // filtered-content counts stay 0 while no content filter counts.
    void GetPerformance(CPerformance& performance) const;
    // The Internet link: online when the dialled or satellite link or a default route is up;
    // `address` gets the Internet side's address.
    bool IsConnected() const { return m_serviceLink.IsConnected(); }
    bool IsConnected(std::string& address) const { return m_serviceLink.IsConnected(address); }
    // Dials on demand (AutoDial) before a connection out; waits, so not for socket threads.
    bool EnsureConnection(const std::string& host);
    // Hands the "DialOnDemand" settings to the link, after a change.
    void ConfigureLink();
    // Hangs up the dialled link and the satellite link (the maintenance action, the last client).
    void DisconnectModem();
    // Null until Initialize makes it and after ShutDown.
    CLinkState* Link() const { return m_link.get(); }
    // Whether the machine's address is on the Internet side.
    bool IsOnDefaultRouteInterface(const std::string& address) const;
    // Runs a command of the main window's menu for the monitor program's menu link.
    void RunMenuCommand(UINT id);
    // Each tick of the main window: a closed menu link is made again while it is wanted.
    void KeepMenuLink();

  private:
    ClientListHooks MakeClientListHooks();
    CStatusDlg::Owner MainWindowOwner();
    // The main window tells the application that it is gone.
    void ForgetMainWnd(CStatusDlg* wnd);
    std::unique_ptr<CMonitorMenuLink> MakeMenuLink();
    HttpCacheOptions MakeHttpCacheOptions();
    std::string HttpCacheFolder() const;
    void OpenConfigServer();
    // Says at every start that anyone on the network may configure the engine until a login is set.
    void WarnIfNoLogin();
    void CloseConfigServer();
    // The configuration port or at least one service listens.
    bool ListensAnywhere();
    void SignalStopping();
    void EndDebugThreads();

    std::string m_loadRefusal;
    std::string m_version;
    DWORD m_engineThreadId = 0;
    int32_t m_configPort = 913;

    std::atomic<bool> m_initializing{true};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_stopped{true};
    bool m_startedAsService = false;
    std::mutex m_stopSignalLock;
    std::condition_variable m_stopSignal;
    std::mutex m_debugThreadsLock;
    std::vector<std::unique_ptr<CDebugThread>> m_debugThreads;

    NamedMutex m_engineMutex;
    std::unique_ptr<CEngineSettings> m_settings;
    std::unique_ptr<CStatusDlg> m_mainWnd;
    std::unique_ptr<CStatusDlg> m_retiredMainWnd;  // destroyed, deleted once no handler can be inside it
    std::unique_ptr<CUsers> m_users;
    std::unique_ptr<CUserGroups> m_userGroups;
    std::unique_ptr<CLogManager> m_logManager;
    CMachineIdentity& m_machine = CMachineIdentity::ThisMachine();
    std::unique_ptr<CClientConnectionList> m_clients;
    std::unique_ptr<CIPMaskList> m_ipMasks;
    std::unique_ptr<CDnsCache> m_dnsCache;
    std::unique_ptr<CFilters> m_prefetchFilters;
    std::unique_ptr<CFilters> m_alwaysCheckFilters;
    std::unique_ptr<CSites> m_sites;
    std::unique_ptr<CAdSites> m_adSites;
    std::unique_ptr<CFilterSiteRules> m_filterSiteRules;
    std::array<std::unique_ptr<CWordList>, kWordListCount> m_wordLists;
    std::unique_ptr<CProxies> m_proxies;
    std::unique_ptr<CEngineReportsContext> m_reportsContext;
    std::unique_ptr<CReports> m_reports;
    std::unique_ptr<CEngineSchedulerContext> m_schedulerContext;
    std::shared_ptr<CSchedulerThread> m_scheduler;
    mutable std::mutex m_schedulerLock;  // the pointer, which report threads read
    std::mutex m_schedulerRestartLock;   // the menu, the protocol and a full disk may restart at once
    CHttpServices m_http;
    // The prefetcher lives as long as the HTTP steps that hand it pages.
    std::unique_ptr<CEnginePrefetchContext> m_prefetchContext;
    std::unique_ptr<CPrefetchThreadPool> m_prefetchPool;
    std::unique_ptr<CollectPrefetchPage> m_prefetchStep;
    std::unique_ptr<CLinkState> m_link;
    std::unique_ptr<CMonitorMenuLink> m_menuLink;
    CConfigServerSlot m_configServer;
    std::atomic<bool> m_clientsWatched{false};

    // The host's callback as it is now, to be called after the lock.
    ReportCallback CallbackOf(const ReportCallback& callback) const;
    mutable CCriticalSection m_callbackLock;
    ReportCallback m_statusCallback = nullptr;
    ReportCallback m_errorCallback = nullptr;
    std::string m_trayTip;

    std::string m_hostFolder;
    std::string m_dataFolder;
    std::string m_dataFileBase;
    std::string m_httpCacheFolder;

    // The services' contexts whose state lies in the parts above.
    CEngineAccess m_access{{m_machine, m_clients, m_ipMasks, m_dnsCache, m_sites, m_alwaysCheckFilters,
                            m_proxies, m_configPort, m_adSites, m_filterSiteRules, m_wordLists}};
    CEngineAccounting m_accounting{m_users, m_clients};
    CServiceLink m_serviceLink{m_link};
    CEngineRequestLog m_requestLog{
        {[this](int32_t code, int32_t detail, const std::string& text) { ReportError(code, detail, text); },
         m_logManager, m_users, m_configServer}};
    CEngineServiceSettings m_serviceSettings{{m_settings, m_hostFolder, m_stopping, m_proxies}};
    CEngineClientLogin m_clientLogin{{m_clients, m_users, m_settings, m_dataFolder}};
    CEngineConfigCodes m_configCodes{
        {m_settings,
         m_machine,
         m_users,
         m_userGroups,
         m_ipMasks,
         m_sites,
         m_prefetchFilters,
         m_alwaysCheckFilters,
         m_filterSiteRules,
         m_adSites,
         m_clients,
         m_link,
         m_proxies,
         m_reports,
         m_prefetchPool,
         m_http,
         m_accounting,
         m_requestLog,
         m_configServer,
         m_clientsWatched,
         m_version,
         [this](int32_t code, int32_t detail, const std::string& text) { ReportError(code, detail, text); },
         [this] { ConfigureLink(); },
         [this](CPerformance& performance) { GetPerformance(performance); },
         [this] { return Scheduler(); },
         [this] { RestartScheduler(); }}};
};

// The one application object of the library.
CEngineApp& EngineApp();
