#include "engine/core/EngineApp.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/ClientConnectionList.h"
#include "engine/core/ConfigListenSocket.h"
#include "engine/core/DebugThread.h"
#include "engine/core/EngineReportsContext.h"
#include "engine/core/EngineSchedulerContext.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/LinkState.h"
#include "engine/core/LogManager.h"
#include "engine/core/MonitorMenuLink.h"
#include "engine/core/Proxies.h"
#include "engine/core/ProxyEngineHooks.h"
#include "engine/core/SchedulerThread.h"
#include "engine/core/StatusDlg.h"
#include "engine/http/HttpCache.h"
#include "engine/http/OwnPictures.h"
#include "engine/reports/Reports.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/DnsCache.h"
#include "engine/rules/EngineStrings.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Filters.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/Sites.h"
#include "engine/rules/UserGroups.h"
#include "engine/rules/Users.h"
#include "engine/services/DescriptorReserve.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/StringTable.h"
#include "platform/link/CommandDialBackEnd.h"
#include "shared/records/Performance.h"
#include "shared/records/ProxiedClient.h"
#include "shared/records/RecordClasses.h"
#include "shared/records/SafeSave.h"
#include "shared/records/UsersAndGroups.h"
#include "shared/records/WWWProxy.h"
#include "shared/socketcore/DalvantoSocket.h"

namespace {
constexpr const char* kEngineMutex = "BrackenfoldEngineApp";
constexpr const char* kModuleName = "Brackenfold";
constexpr size_t kMaxTrayTip = 63;
}  // namespace

CEngineApp& EngineApp() {
    // Never destroyed: the library's unload hook still needs it after the statics are gone.
    static CEngineApp* app = new CEngineApp;
    return *app;
}

CEngineApp::CEngineApp()
    : m_version(EngineFileVersion()),
      m_prefetchContext(std::make_unique<CEnginePrefetchContext>(CEnginePrefetchContext::Parts{
          m_settings, m_serviceSettings, m_accounting, m_proxies, m_clients, m_prefetchFilters, m_adSites,
          m_filterSiteRules, m_sites, m_dnsCache, m_http,
          [this](uint32_t task, const std::string& text, int32_t code) {
              SetSchedulerResult(task, text, code);
          }})),
      m_prefetchPool(std::make_unique<CPrefetchThreadPool>(*m_prefetchContext)),
      m_prefetchStep(std::make_unique<CollectPrefetchPage>(*m_prefetchPool, *m_prefetchContext)) {
    // Pages are collected before the answer's body starts to flow to the browser.
    CHttpSteps& steps = m_http.Steps();
    steps.Add(CHttpSteps::Phase::answer, *m_prefetchStep, steps.Of(CHttpSteps::Phase::answer).back());
    // Pages served from the cache are scanned as well.
    steps.Add(CHttpSteps::Phase::cachedAnswer, *m_prefetchStep);
}

CEngineApp::~CEngineApp() {
    m_prefetchPool->Stop();
}

bool CEngineApp::InitInstance() {
    RegisterEngineStrings();
    m_engineThreadId = GetCurrentThreadId();
    m_loadRefusal = paths::RootError();
    if (LoadRefused()) return false;
    if (NamedMutex::Exists(kEngineMutex)) {
        m_loadRefusal = Format("another engine is running: the named mutex \"%s\" exists in %s", kEngineMutex,
                               paths::LocksDir().c_str());
        return false;
    }
    std::string error;
    m_hostFolder = paths::DeliverableDir(kModuleName);
    if (!paths::MakeWritableDirs(m_hostFolder, error)) {
        m_loadRefusal = error;
        return false;
    }
    m_dataFolder = m_hostFolder + "/Data";
    m_dataFileBase = (paths::MakeDirs(m_dataFolder, error) ? m_dataFolder : m_hostFolder) + "/" + kModuleName;
    m_httpCacheFolder = m_hostFolder + "/HTTP Cache/";
    paths::MakeDirs(m_httpCacheFolder, error);
    m_settings = std::make_unique<CEngineSettings>(m_httpCacheFolder);
    // The "User" settings replace the client list's idle time-out whenever they are read.
    m_settings->OnLoaded<UserSettings>([this](const UserSettings&, const UserSettings& now) {
        if (m_clients) m_clients->SetIdleTimeout(now.idleAutoLogoutTime / 1000);
    });
    // A setting the registry did not take is a file error like a data file's failed save.
    m_settings->OnWriteFailed([this](const std::string& text) {
        ReportError(static_cast<int32_t>(safesave::kSaveError), 0, text);
    });
    m_settings->OnLoaded<HttpCacheSettings>([](const HttpCacheSettings&, const HttpCacheSettings& now) {
        std::string ignored;
        if (!now.folder.empty()) paths::MakeDirs(now.folder, ignored);
    });
    safesave::SetHooks({[this](uint32_t code, uint32_t detail, const std::string& text) {
                            ReportError(static_cast<int32_t>(code), static_cast<int32_t>(detail), text);
                        },
                        [this] {
                            // Any thread may save, the scheduler's own among them (which cannot wait
                            // for itself to stop): the main thread cancels.
                            RunOnMainThread([this] {
                                if (m_stopping) return;
                                CancelScheduledRequests();
                                CancelPrefetchRequests();
                            });
                        }});
    return true;
}

int CEngineApp::ExitInstance() {
    ShutDown();
    EndDebugThreads();
    m_retiredMainWnd.reset();
    return 0;
}

int CEngineApp::Initialize() {
    // Not at load: the library's own static initialisers may not have run yet.
    RegisterRecordClasses();
    // Made by name only, by whoever wants the socket counts: nothing here starts it.
    CRuntimeClass::Register(RUNTIME_CLASS(CDebugThread));
    if (LoadRefused()) {
        ReportError(kRefused, 0, m_loadRefusal);
        return -1;
    }
    if (!m_stopped || m_mainWnd) return 0;  // already running
    // Without its mutex a second engine could start on the same state folder.
    m_engineMutex = NamedMutex(kEngineMutex);
    if (!m_engineMutex) {
        ReportError(kRefused, 0, m_engineMutex.Error());
        return -1;
    }
    m_initializing = true;
    m_stopping = false;

    ReportStatus(185);  // Loading
    m_retiredMainWnd.reset();
    m_mainWnd = std::make_unique<CStatusDlg>(MainWindowOwner());
    if (!m_mainWnd->Create()) m_mainWnd.reset();

    ReportStatus(334);  // Starting Logger
    m_logManager = std::make_unique<CLogManager>(m_dataFolder, [this](const std::string& client) {
        std::string user;
        FindAssumedUser(client, user);
        return user;
    });

    // The pictures the HTTP proxy's own pages show.
    www::WriteOwnPictures(m_hostFolder + "/Files");

    ReportStatus(238);  // Initializing SNMP
    m_link = std::make_unique<CLinkState>(
        std::make_shared<CommandDialBackEnd>([this] { return m_settings->ReadDialCommands(); }),
        std::make_shared<SteadyLinkClock>(), std::make_unique<MissingSatelliteControl>(),
        std::make_unique<CSnmpMibReader>());

    ReportStatus(204);  // Finding Computer Identity
    m_machine.FindComputerIdentity();
    m_stopped = false;

    ReportStatus(127);  // Initializing Proxy Settings
    m_settings->Load<LoginSettings>();
    m_settings->Load<SetupSettings>();

    ReportStatus(187);  // Initializing Client Connection List
    m_clients = std::make_unique<CClientConnectionList>(300, MakeClientListHooks());

    ReportStatus(186);  // Initializing DNS Cache
    CDnsCache::Options dns;
    dns.fileName = DataFile(".DNS");
    // A name that would need a dial first is left to the connection, which dials without
    // holding its thread.
    dns.resolve = [this](const std::string& host) {
        bool dials = m_settings->Get<DialOnDemandSettings>().autoDial != 0;
        return !dials || IsConnected() ? CDnsCache::SystemResolve(host) : std::string();
    };
    dns.periodicJobs = [this] {
        if (CHttpCache* cache = HttpCache()) cache->SaveIfDue();
        if (CUsers* users = Users()) users->SaveIfDirty();
        m_settings->UpdateBrowserProxySettings();
    };
    m_dnsCache = std::make_unique<CDnsCache>(std::move(dns));

    ReportStatus(188);  // Initializing Prefetch Filters
    m_prefetchFilters = std::make_unique<CFilters>(
        CFilters::CFG_PREFETCH_FILTER_ADDED, DataFile(".Filters"), CFilters::kPrefetchDefaults,
        [this] { return m_settings->Get<PrefetchSettings>().filterIgnoreCase != 0; });
    ReportStatus(189);  // Initializing Always Check Filters
    m_alwaysCheckFilters = std::make_unique<CFilters>(
        CFilters::CFG_ALWAYS_CHECK_FILTER_ADDED, DataFile(".ACF"), CFilters::kAlwaysCheckDefaults,
        [this] { return m_settings->Get<HttpCacheSettings>().alwaysCheckIgnoreCase != 0; });

    ReportStatus(190);  // Initializing IP Masks
    m_ipMasks = std::make_unique<CIPMaskList>(DataFile(".IPMasks"));

    // "Loading Users" twice, as the status dialog shows it; the host is told what each one loads.
    ReportStatus(316, "accounts, " + std::string(kModuleName) + ".Users");
    m_users = std::make_unique<CUsers>(DataFile(".Users"));
    m_users->SetRenameHook(
        [this](const std::string& oldId, const std::string& newId) { RenameUser(oldId, newId); });
    // A plain function, process-wide: it finds the application itself.
    CUsersAndGroups::SetGroupLookup([](std::string_view user, std::vector<std::string>& groups) {
        CUsers* users = EngineApp().Users();
        return users && users->GetUserGroups(user, groups);
    });
    ReportStatus(316, "groups, " + std::string(kModuleName) + ".UserGroups");
    m_userGroups = std::make_unique<CUserGroups>(DataFile(".UserGroups"));
    m_userGroups->SetRenameHook(
        [this](const std::string& oldName, const std::string& newName) { RenameGroup(oldName, newName); });

    ReportStatus(191);  // Initializing Sites
    m_sites = std::make_unique<CSites>(DataFile(".Sites"), m_dnsCache.get());
    m_adSites = std::make_unique<CAdSites>(DataFile(".AdSites"));
    m_filterSiteRules = std::make_unique<CFilterSiteRules>(DataFile(".FilterSites"));

    // Read by the HTTP services' threads from their first page on.
    ReportStatus(252);  // Loading Word Lists
    for (size_t kind = 0; kind < kWordListCount; ++kind)
        m_wordLists[kind] = std::make_unique<CWordList>(m_dataFolder + "/" + kWordListFiles[kind]);

    ReportStatus(266);  // Initializing Proxy Services
    CDescriptorReserve::Instance().SetReport([this](const std::string& text) { ReportError(0, 0, text); });
    InstallProxyHooks();
    m_proxies = std::make_unique<CProxies>(DataFile(".Proxies"), ProxiesEngine());
    // A user's assume entries that name a machine find its address through the DHCP leases; a plain
    // function, read without a lock, so it finds the application itself.
    m_users->SetLeaseLookup([](uint32_t address) {
        CProxies* proxies = EngineApp().Proxies();
        return proxies ? proxies->FindDHCPClient(address) : std::string();
    });

    if (!m_reportsContext)
        m_reportsContext = std::make_unique<CEngineReportsContext>(
            CEngineReportsContext::Parts{m_users, m_userGroups, m_proxies, m_logManager, m_dataFolder,
                                         m_stopping, m_mainWnd, m_requestLog, m_configServer});
    m_reports = std::make_unique<CReports>(*m_reportsContext, DataFile(".Reports"));
    m_reports->Load();

    ReportStatus(196);  // Initializing HTTP Prefetch Threads
    m_prefetchPool->Start();
    ReportStatus(192);  // Initializing HTTP Cache
    m_settings->Load<HttpCacheSettings>();
    m_http.OpenCache(MakeHttpCacheOptions());
    m_settings->Load<PrefetchSettings>();
    m_settings->LoadTextOnly();
    m_settings->Load<DialOnDemandSettings>();
    m_settings->Load<UserSettings>();

    if (m_settings->Get<SetupSettings>().spindrelMenuIntegration) {
        ReportStatus(229);  // Opening Tallowmere Socket
        m_menuLink = MakeMenuLink();
    }

    m_configPort = m_settings->ConfigPort();
    ReportStatus(195);  // Opening Configuration Listen Socket
    OpenConfigServer();
    WarnIfNoLogin();

    ReportStatus(198);  // Initializing Dialer
    m_settings->OnDialEntryChanged([this](const DialOnDemandSettings&) { ConfigureLink(); });
    ConfigureLink();
    ReportStatus(137);  // Dialer Initialized
    ReportStatus(267);  // Starting Proxy Servers
    m_proxies->StartAll();
    m_initializing = false;
    if (!ListensAnywhere()) {
        // Nothing could be served or configured: running on would only look like a working engine.
        ReportError(kRefused, 0,
                    "neither the configuration port nor any service could listen: is another engine "
                    "using these ports?");
        ShutDown();
        return -1;
    }
    UpdateTrayTip();

    ReportStatus(138);  // Accepting Connections

    RestartScheduler();
    return 0;
}

int CEngineApp::ShutDown() {
    // A pending dial or a busy satellite link: the host asks again later.
    if (!m_stopped && m_link && m_link->RefusesShutDown()) return 0;
    SignalStopping();
    EndDebugThreads();
    if (m_stopped) return 0;
    m_stopped = true;
    UpdateTrayTip();
    // A stop picked from the monitor's menu runs inside the link's own handler.
    DeleteAfterHandler(m_menuLink.release());

    UpdateTrayTip(303);  // canceling requests
    CancelScheduledRequests();
    CancelPrefetchRequests();
    UpdateTrayTip(305);  // stopping prefetch threads
    m_prefetchPool->Stop();
    // Before the users, groups and services they read: the scheduler's tick stops, then every
    // report build is cancelled and joined (their ends still tell the scheduler), then the
    // scheduler goes.
    std::shared_ptr<CSchedulerThread> scheduler = Scheduler();
    if (scheduler) scheduler->Stop();
    m_reports.reset();
    {
        std::lock_guard lock(m_schedulerLock);
        m_scheduler.reset();
    }
    scheduler.reset();
    UpdateTrayTip(308);  // stopping proxies
    // Stopped while the collection can still be written: a DHCP server saves the leases it holds.
    if (m_proxies) m_proxies->StopAll();
    m_proxies.reset();
    UpdateTrayTip(306);  // closing DNS cache
    if (m_sites) m_sites->SetDnsCache(nullptr);
    m_dnsCache.reset();
    UpdateTrayTip(307);  // closing http cache
    m_http.CloseCache();
    UpdateTrayTip(310);  // stopping configuration port
    CloseConfigServer();
    UpdateTrayTip(311);  // stopping sockets
    UpdateTrayTip(312);  // removing client connections
    m_clients.reset();
    UpdateTrayTip(314);  // releasing memory
    m_userGroups.reset();
    m_users.reset();
    m_sites.reset();
    m_adSites.reset();
    m_filterSiteRules.reset();
    m_prefetchFilters.reset();
    m_alwaysCheckFilters.reset();
    m_ipMasks.reset();
    for (auto& list : m_wordLists)
        list.reset();
    UpdateTrayTip(315);  // stopping dialer
    m_link.reset();
    UpdateTrayTip(333);  // Stopping Logger
    m_logManager.reset();
    if (m_mainWnd) {
        // The window may be the caller (a second stop request from its own timer): it is destroyed
        // now and deleted later, never under its own feet.
        m_mainWnd->DestroyWindow();  // its WM_DESTROY retires it
        if (m_mainWnd) m_retiredMainWnd = std::move(m_mainWnd);
    }
    m_engineMutex.Close();
    return 1;
}

void CEngineApp::Run() {
    if (m_mainWnd) m_mainWnd->Run();
}

int CEngineApp::PostShutDown() {
    if (!PostThreadMessage(m_engineThreadId, WM_QUIT, 0, 0)) std::exit(0);
    if (HWND hwnd = m_mainWnd ? m_mainWnd->m_hWnd : 0) {
        ::PostMessage(hwnd, WM_COMMAND, ID_SHUT_DOWN, 0);
        ::PostMessage(hwnd, WM_QUIT, 0, 0);
    }
    return 1;
}

std::shared_ptr<CSchedulerThread> CEngineApp::Scheduler() const {
    std::lock_guard lock(m_schedulerLock);
    return m_scheduler;
}

void CEngineApp::RestartScheduler() {
    std::lock_guard restart(m_schedulerRestartLock);
    m_prefetchPool->CancelScheduledWork();
    if (!m_schedulerContext)
        m_schedulerContext = std::make_unique<CEngineSchedulerContext>(CEngineSchedulerContext::Parts{
            m_http, m_requestLog, m_users, m_dataFolder, m_proxies, m_link, m_reports, m_prefetchPool,
            m_configServer, m_stopping,
            [this](std::function<void()> work) { RunOnMainThread(std::move(work)); },
            [this](uint32_t task, const std::string& text, int32_t code) {
                SetSchedulerResult(task, text, code);
            }});
    std::shared_ptr<CSchedulerThread> old;
    {
        std::lock_guard lock(m_schedulerLock);
        old = std::move(m_scheduler);
    }
    // The old one stops and saves before the new one reads the file. A file it could not write
    // (a full disk) is behind its tasks: read, it would bring back deleted tasks and run finished
    // ones again, so the new one takes them over instead.
    std::optional<std::vector<std::unique_ptr<CSchedulerItem>>> unsaved;
    int32_t fileError = 0;
    if (old) {
        old->Stop();
        unsaved = old->TakeUnsavedTasks();
        fileError = old->GetLastFileError();
    }
    old.reset();
    if (m_proxies) m_proxies->OnSchedulerRestart();
    auto fresh = unsaved ? std::make_shared<CSchedulerThread>(*m_schedulerContext, DataFile(".SCH"),
                                                              std::move(*unsaved), fileError)
                         : std::make_shared<CSchedulerThread>(*m_schedulerContext, DataFile(".SCH"));
    std::lock_guard lock(m_schedulerLock);
    m_scheduler = std::move(fresh);
}

void CEngineApp::SetSchedulerResult(uint32_t taskId, const std::string& text, int32_t code) {
    if (auto scheduler = Scheduler()) scheduler->SetLastResult(taskId, text, code);
}

void CEngineApp::RunOnMainThread(std::function<void()> work) {
    if (m_reportsContext) m_reportsContext->PostToMainThread(std::move(work));
}

void CEngineApp::RunReportWork() {
    if (m_reportsContext) m_reportsContext->RunPosted();
}

void CEngineApp::ForgetMainWnd(CStatusDlg* wnd) {
    if (m_mainWnd.get() == wnd) m_retiredMainWnd = std::move(m_mainWnd);
}

void CEngineApp::SetStatusCallback(ReportCallback callback) {
    CSingleLock lock(&m_callbackLock, TRUE);
    m_statusCallback = callback;
}

void CEngineApp::SetErrorCallback(ReportCallback callback) {
    CSingleLock lock(&m_callbackLock, TRUE);
    m_errorCallback = callback;
}

void CEngineApp::ReportStatus(uint32_t id, const std::string& what) {
    if (m_mainWnd) m_mainWnd->ShowStatusText(id);
    std::string text = what.empty() ? LoadString(id) : LoadString(id) + " (" + what + ")";
    if (ReportCallback callback = CallbackOf(m_statusCallback))
        callback(static_cast<int32_t>(id), 0, text.c_str());
}

void CEngineApp::ReportStatusText(const std::string& text) {
    if (ReportCallback callback = CallbackOf(m_statusCallback)) callback(0, 0, text.c_str());
}

CEngineApp::ReportCallback CEngineApp::CallbackOf(const ReportCallback& callback) const {
    // The host's code runs without the lock: it may call into the engine, or wait for a thread that does.
    CSingleLock lock(&m_callbackLock, TRUE);
    return callback;
}

bool CEngineApp::WaitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_stopSignalLock);
    return m_stopSignal.wait_for(lock, timeout, [this] { return m_stopping.load(); });
}

void CEngineApp::SignalStopping() {
    m_stopping = true;
    // Taken once, so that a waiter is either past its check or already waiting.
    { std::lock_guard lock(m_stopSignalLock); }
    m_stopSignal.notify_all();
}

void CEngineApp::AdoptDebugThread(std::unique_ptr<CDebugThread> thread) {
    std::lock_guard lock(m_debugThreadsLock);
    m_debugThreads.push_back(std::move(thread));
}

void CEngineApp::EndDebugThreads() {
    std::vector<std::unique_ptr<CDebugThread>> ending;
    {
        std::lock_guard lock(m_debugThreadsLock);
        ending.swap(m_debugThreads);
    }
    ending.clear();  // each joins its thread, which has seen the stop
}

void CEngineApp::ReportError(int32_t code, int32_t detail, const std::string& text) {
    if (ReportCallback callback = CallbackOf(m_errorCallback)) callback(code, detail, text.c_str());
}

std::string CEngineApp::GetTrayTip() const {
    CSingleLock lock(&m_callbackLock, TRUE);
    return m_trayTip;
}

void CEngineApp::UpdateTrayTip(uint32_t stepId) {
    std::string tip;
    if (m_initializing) {
        tip = LoadString(IDS_TIP_INITIALIZING);
    } else {
        uint32_t state = !m_stopping ? IDS_TIP_RUNNING : (stepId ? stepId : IDS_TIP_SHUTTING_DOWN);
        tip = LoadString(IDS_APP_NAME) + " " + LoadString(state);
    }
    if (tip.size() > kMaxTrayTip) tip.resize(kMaxTrayTip);
    CSingleLock lock(&m_callbackLock, TRUE);
    m_trayTip = tip;
}

bool CEngineApp::StartConfigurationProgram() {
    // A program already connected from this computer is brought to the front instead.
    bool activated = false;
    WithConfigServer([&](CConfigListenSocket& server) { activated = server.ActivateWindow(); });
    if (activated) return true;
    // The program's own name first (found in PATH), then beside the host program.
    std::vector<std::string> candidates = {"BFTrevallo"};
    std::string hostFolder = ExecutableFolder();
    candidates.push_back(hostFolder.empty() ? "BFTrevallo" : hostFolder + "/BFTrevallo");
    for (const std::string& program : candidates)
        if (StartProgram(program, {"-localhost"})) return true;
    return false;
}

void CEngineApp::CancelPrefetchRequests() {
    m_prefetchPool->CancelBrowserWork();
}

void CEngineApp::CancelScheduledRequests() {
    RestartScheduler();
}

bool CEngineApp::FindAssumedUser(std::string_view address, std::string& user) const {
    user.clear();
    return m_users && m_users->FindAssumedUser(address, user);
}

void CEngineApp::AddUserSecondsOnline(std::string_view user, uint32_t seconds) {
    if (m_users && !user.empty()) m_users->AddSecondsOnline(user, seconds);
}

// The rules that name users and groups join here as they are built.
void CEngineApp::RenameUser(const std::string& oldName, const std::string& newName) {
    if (m_clients) m_clients->RenameUser(oldName, newName);
    if (m_proxies) m_proxies->RenameUser(oldName, newName);
    if (m_reports) m_reports->RenameUser(oldName, newName);
    if (auto scheduler = Scheduler()) scheduler->RenameUser(oldName, newName);
    if (m_sites) m_sites->RenameUser(oldName, newName);
    if (m_filterSiteRules) m_filterSiteRules->RenameUser(oldName, newName);
    if (m_dnsCache) m_dnsCache->RenameUser(oldName, newName);
}

void CEngineApp::RenameGroup(const std::string& oldName, const std::string& newName) {
    if (m_sites) m_sites->RenameGroup(oldName, newName);
    if (m_filterSiteRules) m_filterSiteRules->RenameGroup(oldName, newName);
    if (m_proxies) m_proxies->RenameGroup(oldName, newName);
    if (m_reports) m_reports->RenameGroup(oldName, newName);
    if (auto scheduler = Scheduler()) scheduler->RenameGroup(oldName, newName);
    if (m_dnsCache) m_dnsCache->RenameGroup(oldName, newName);
}

void CEngineApp::InstallProxyHooks() {
    InstallProxyEngineHooks({m_http, [this] { return MakeServiceContext(); }, m_machine});
}

CProxies::Engine CEngineApp::ProxiesEngine() {
    return {*m_settings, m_machine, m_serviceSettings, m_access};
}

ServiceContext CEngineApp::MakeServiceContext() {
    return {m_access, m_accounting, m_requestLog, m_serviceLink, m_serviceSettings, m_clientLogin};
}

ClientListHooks CEngineApp::MakeClientListHooks() {
    ClientListHooks hooks;
    hooks.audit = [this](const std::string& user, const std::string& client, uint32_t number, uint32_t event,
                         const std::string& text) {
        m_requestLog.WriteAuditEvent(user, client, number, event, text);
    };
    hooks.addSecondsOnline = [this](const std::string& user, uint32_t seconds) {
        AddUserSecondsOnline(user, seconds);
    };
    hooks.assumedUser = [this](const std::string& address, std::string& user, std::string& text) {
        return FindAssumedUser(address, user) && m_users && m_users->Authenticate(user, {}, text);
    };
    hooks.authenticate = [this](const std::string& user, const std::string& password, std::string& text) {
        return m_users && m_users->Authenticate(user, password, text);
    };
    hooks.report = [this](const std::string& text) { ReportError(0, 0, text); };
    hooks.changePassword = [this](const std::string& user, const std::string& newPassword) {
        bool refused;
        return m_users && m_users->ChangePassword(user, newPassword, refused);
    };
    hooks.lastClientGone = [this] {
        if (m_settings->Get<DialOnDemandSettings>().idleDisconnect > 0) DisconnectModem();
    };
    hooks.loadTextOnly = [this] { return m_settings->LoadTextOnly(); };
    hooks.clientAdded = [this](const CClientConnection& record) {
        WithConfigServer([&](CConfigListenSocket& server) { server.ClientAdded(record); });
    };
    hooks.clientRemoved = [this](const CClientConnection& record) {
        WithConfigServer([&](CConfigListenSocket& server) { server.ClientRemoved(record); });
    };
    hooks.clientChanged = [this](const CClientConnection& record) {
        WithConfigServer([&](CConfigListenSocket& server) { server.ClientChanged(record); });
    };
    hooks.changesHeard = [this] { return m_clientsWatched.load(std::memory_order_relaxed); };
    return hooks;
}

int32_t CEngineApp::GetClientCount() const {
    return m_clients ? m_clients->GetCount() : 0;
}

std::string CEngineApp::HttpCacheFolder() const {
    std::string folder = m_settings->Get<HttpCacheSettings>().folder;
    return folder.empty() ? m_httpCacheFolder : folder;
}

void CEngineApp::GetPerformance(CPerformance& performance) const {
    m_accounting.Traffic().Fill(performance);
    auto& v = performance.m_values;
    CHttpCache* cache = HttpCache();
    int64_t cacheSize = cache ? cache->GetDiskTotal() : 0;
    v[CPerformance::kCacheSize] = static_cast<uint32_t>(std::clamp<int64_t>(cacheSize, 0, UINT32_MAX));
    // What this process may still write there, any part of a megabyte counting as a whole one.
    std::error_code error;
    std::filesystem::space_info space =
        std::filesystem::space(cache ? cache->Folder() : HttpCacheFolder(), error);
    uint64_t megabytes = error ? 0 : (space.available + (1u << 20) - 1) >> 20;
    v[CPerformance::kCacheFreeMegabytes] = static_cast<uint32_t>(std::min<uint64_t>(megabytes, UINT32_MAX));
}

HttpCacheOptions CEngineApp::MakeHttpCacheOptions() {
    HttpCacheOptions options;
    options.folder = HttpCacheFolder();
    options.indexName = std::string(kModuleName) + ".HTTP";
    options.diskCap = [this] { return int64_t{m_settings->Get<HttpCacheSettings>().diskSize} * 1024000; };
    options.memoryCap = [this] { return int64_t{m_settings->Get<HttpCacheSettings>().memorySize} * 1024000; };
    options.storeIndexAfter = [this] { return m_settings->Get<HttpCacheSettings>().storeIndexAfter; };
    // The rule the prefetcher meets too.
    options.isRefused = [this](const std::string& host) { return m_prefetchContext->IsCacheRefused(host); };
    options.clientCount = [this] { return GetClientCount(); };
    options.server = LoadString(IDS_APP_NAME) + "/" + GetFileVersion();
    return options;
}

void CEngineApp::OpenConfigServer() {
    auto server = std::make_unique<CConfigListenSocket>("", m_configPort, m_configCodes.MakeHooks());
    m_configCodes.Register(*server);
    m_configServer.Set(std::move(server));
}

void CEngineApp::WarnIfNoLogin() {
    LoginSettings login = m_settings->Get<LoginSettings>();
    if (!login.userId.empty() || !login.password.empty()) return;
    ReportError(0, 0,
                Format("The configuration port %d accepts any user ID and password until a login is set "
                       "(Administration > Login in the configuration program).",
                       m_configPort));
}

bool CEngineApp::ListensAnywhere() {
    bool listening = false;
    WithConfigServer([&](CConfigListenSocket& server) { listening = server.IsListening(); });
    m_proxies->ForEach([&](CProxy& proxy) { listening = listening || proxy.m_running != 0; });
    return listening;
}

void CEngineApp::CloseConfigServer() {
    m_configCodes.Unlink();
    std::unique_ptr<CConfigListenSocket> server = m_configServer.Take();
    m_requestLog.SetRequestsWatched(false);
    // Deleted without the lock: closing its connections runs the thread's messages.
    server.reset();
}

void CEngineApp::WithConfigServer(const std::function<void(CConfigListenSocket&)>& fn) {
    m_configServer.With(fn);
}

void CEngineApp::BroadcastStatusText(const std::string& text, uint32_t value) {
    WithConfigServer([&](CConfigListenSocket& server) { server.BroadcastStatusText(text, value); });
}

void CEngineApp::ConfigureLink() {
    if (!m_link) return;
    DialOnDemandSettings dial = m_settings->Get<DialOnDemandSettings>();
    DialEntry entry{dial.name, dial.userId, dial.password, dial.domain, dial.callbackNumber};
    m_link->Configure(entry, dial.dialTries, dial.idleDisconnect, dial.autoDial != 0);
}

bool CEngineApp::EnsureConnection(const std::string&) {
    return !m_link || m_link->EnsureConnection();
}

void CEngineApp::DisconnectModem() {
    if (m_link) m_link->HangUp();
}

bool CEngineApp::IsOnDefaultRouteInterface(const std::string& address) const {
    return m_link && m_link->Snmp().IsOnDefaultRouteInterface(address);
}

void CEngineApp::RunMenuCommand(UINT id) {
    if (id != ID_START_CONFIGURATION && id != ID_SHUT_DOWN && id != ID_CANCEL_PREFETCH &&
        id != ID_CANCEL_SCHEDULED)
        return;
    if (id == ID_SHUT_DOWN) {
        LoginSettings login = m_settings->Get<LoginSettings>();
        // Nobody is there to type the engine's password: a stop that would ask for it is refused.
        if (m_settings->Get<SetupSettings>().askPasswordAtShutDown &&
            (!login.userId.empty() || !login.password.empty())) {
            ReportError(
                0, 0, "Refused a shutdown from the monitor program's menu: it needs the engine's password.");
            return;
        }
    }
    if (m_mainWnd) m_mainWnd->SendMessage(WM_COMMAND, id, 0);
}

CStatusDlg::Owner CEngineApp::MainWindowOwner() {
    CStatusDlg::Owner owner;
    owner.report = [this](const std::string& text) { ReportError(0, 0, text); };
    owner.runReportWork = [this] { RunReportWork(); };
    owner.destroyed = [this](CStatusDlg* wnd) { ForgetMainWnd(wnd); };
    owner.updateTrayTip = [this] { UpdateTrayTip(); };
    owner.keepMenuLink = [this] { KeepMenuLink(); };
    owner.command = [this](UINT id) {
        if (id == ID_START_CONFIGURATION) StartConfigurationProgram();
        if (id == ID_CANCEL_PREFETCH) CancelPrefetchRequests();
        if (id == ID_CANCEL_SCHEDULED) CancelScheduledRequests();
    };
    owner.shutDown = [this] { ShutDown(); };
    return owner;
}

std::unique_ptr<CMonitorMenuLink> CEngineApp::MakeMenuLink() {
    CMonitorMenuLink::Engine engine{[this](const std::string& text) { ReportError(0, 0, text); },
                                    [this](UINT id) { RunMenuCommand(id); },
                                    [this] { return m_mainWnd && !m_mainWnd->InSplash(); }};
    return std::make_unique<CMonitorMenuLink>(std::move(engine),
                                              m_settings->Get<SetupSettings>().spindrelMenuUsers);
}

void CEngineApp::KeepMenuLink() {
    if (m_stopping || !m_settings || !m_settings->Get<SetupSettings>().spindrelMenuIntegration) return;
    if (m_menuLink && m_menuLink->IsClosed()) m_menuLink.reset();
    if (!m_menuLink) m_menuLink = MakeMenuLink();
}
