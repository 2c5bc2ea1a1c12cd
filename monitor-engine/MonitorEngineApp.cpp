/*
 * Starts, runs and stops the monitor engine and turns changes of the Internet link into messages
 * for the connected monitors. Initialize takes the mutex, then makes the sink window, links, range
 * list and listeners; ShutDown releases the listeners first and the mutex last. PollState compares
 * a fresh state word with the last one told, while dialer notices arrive through the sink window.
 * The dial values exist both in m_dod and in the stored settings, and each change is handed on to
 * the dialer. A non-null m_sink marks the engine as running.
 */
#include "monitor-engine/MonitorEngineApp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "monitor-engine/IpRangeList.h"
#include "monitor-engine/MonitorListenSocket.h"
#include "monitor-engine/MonitorSinkWnd.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "platform/Paths.h"
#include "platform/link/DialStateText.h"
#include "shared/records/DialerState.h"
#include "shared/records/MonitorCodes.h"
#include "shared/records/RecordClasses.h"
#include "shared/socketcore/ASocket.h"

namespace {

constexpr const char* kModuleName = "Spindrel";
// Held while an engine runs on this state folder: a second one is refused.
constexpr const char* kEngineMutex = "SpindrelEngine";
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kNoEntryText = "No dial up phonebook entry has been selected.";

#ifndef QUOBREL_VERSION
#define QUOBREL_VERSION "N/A"
#endif

}  // namespace

CMonitorEngineApp& MonitorApp() {
    // Never destroyed: the library's unload hook still needs it after the statics are gone.
    static CMonitorEngineApp* app = new CMonitorEngineApp;
    return *app;
}

CMonitorEngineApp::CMonitorEngineApp(LinksMaker makeLinks)
    : m_makeLinks(std::move(makeLinks)), m_version(QUOBREL_VERSION) {}

CMonitorEngineApp::~CMonitorEngineApp() {
    ShutDown();
}

bool CMonitorEngineApp::InitInstance() {
    m_loadRefusal = paths::RootError();
    if (!m_loadRefusal.empty()) return false;
    std::string error;
    m_moduleFolder = paths::DeliverableDir(kModuleName);
    if (!paths::MakeWritableDirs(m_moduleFolder, error)) {
        m_loadRefusal = error;
        return false;
    }
    m_ipRangeFile = m_moduleFolder + "/" + kModuleName + ".IpRanges";
    // A failure here leaves m_loadRefusal empty; Initialize then supplies the text.
    return CASocket::SocketInit() != FALSE;
}

int CMonitorEngineApp::Initialize() {
    RegisterRecordClasses();
    if (m_moduleFolder.empty() && !InitInstance() && m_loadRefusal.empty())
        m_loadRefusal = "the socket library could not be started";
    if (!m_loadRefusal.empty()) {
        ShowMessage(m_loadRefusal);
        return -1;
    }
    if (m_sink) return 0;  // running already
    m_engineMutex = NamedMutex(kEngineMutex);
    if (!m_engineMutex || m_engineMutex.AlreadyExisted()) {
        ShowMessage(m_engineMutex
                        ? Format("another monitor engine is running: the named mutex \"%s\" exists in %s",
                                 kEngineMutex, paths::LocksDir().c_str())
                        : m_engineMutex.Error());
        // A refused start gives the mutex up again and leaves m_sink null, so a later Initialize
        // can try afresh.
        m_engineMutex.Close();
        return -1;
    }
    // PostShutDown and RequestShutDown post to this thread, so Run must be called on the thread
    // that called Initialize.
    m_threadId = GetCurrentThreadId();
    m_initializing = true;
    m_shuttingDown = false;
    // GetStateWord never returns 0, so the first poll counts as a change and also sets the
    // connection name.
    m_lastState = 0;
    m_sink = std::make_unique<CMonitorSinkWnd>(*this);
    m_links = m_makeLinks();
    IDialerLink& dialer = *m_links.dialer;
    dialer.SetIdleTime(300);
    dialer.SetHangUpOnExit(m_settings.GetSwitch("HangUpOnExit"));
    // Only read to keep its default in the registry: a headless engine asks nobody before it stops.
    m_settings.GetSwitch("WarnBeforeClosing");
    LoadDialOnDemand();
    // Captures only the window handle, so a dialer calling from another thread touches no member
    // of the engine.
    dialer.SetNotice([hwnd = m_sink->GetSafeHwnd()](int32_t state, int32_t error) {
        ::PostMessage(hwnd, CMonitorSinkWnd::kDialerNotice, static_cast<WPARAM>(state),
                      static_cast<LPARAM>(error));
    });
    RestoreSharing();
    // Must exist before the listeners: without a range list, OnConnect admits no peer but
    // 127.0.0.1.
    m_ipRanges = std::make_unique<CIpRangeList>(m_ipRangeFile);
    CreateListeners(true);
    m_initializing = false;
    // The first poll takes the state word before any monitor is admitted: monitors hear of
    // changes, not of the engine's start.
    PollState();
    return 0;
}

void CMonitorEngineApp::RestoreSharing() {
    // The kernel's rules do not outlive a restart; stopping leaves sharing as it is.
    IcsBlock block;
    // Word 0 of the block is the on flag. A refusal by Enable does not stop the engine's start.
    if (Sharing() && Sharing()->GetConfiguration(block) == ISharingControl::kConfigOk && block.words[0])
        Sharing()->Enable();
}

int CMonitorEngineApp::ShutDown() {
    // Makes a repeated call harmless: the destructor calls this again after an explicit shutdown.
    if (!m_sink || m_shuttingDown) return 0;
    if (Dialer() && Dialer()->IsDialing()) return 0;
    m_shuttingDown = true;
    // Connections reach the range list through their listener, so the listeners go before it.
    DeleteListeners();
    m_ipRanges.reset();
    // Stopped while the sink window that its notices are posted to still exists.
    if (m_links.dialer) m_links.dialer->Stop();
    m_links = MonitorLinks();
    m_sink.reset();
    // Released last, so another engine cannot start while this one still holds its listeners or
    // links.
    m_engineMutex.Close();
    return 1;
}

void CMonitorEngineApp::Run() {
    MSG msg;
    // GetMessage returns 0 for WM_QUIT. m_sink is tested again after each message because a
    // handler may have shut the engine down.
    while (m_sink && GetMessage(&msg, 0, 0, 0))
        RouteMessage(msg);
}

int CMonitorEngineApp::PostShutDown() {
    // Ends only the loop; ShutDown remains the caller's task. If the message cannot be posted the
    // loop cannot be told, so the process exits.
    if (!PostThreadMessage(m_threadId, WM_QUIT, 0, 0)) std::exit(0);
    return 1;
}

void CMonitorEngineApp::RequestShutDown() {
    if (!PostThreadMessage(m_threadId, WM_QUIT, 0, 0)) std::exit(0);
}

void CMonitorEngineApp::ShowMessage(const std::string& text) {
    std::string line;
    for (char c : text) {
        // Folds line breaks so that a message stays on one line: leading ones vanish and a run
        // becomes one space, so "\nA\n\nB" prints as "A B".
        if (c != '\n') {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    fprintf(stderr, "%s Spindrel: %s\n", stamp, line.c_str());
}

void CMonitorEngineApp::CreateListeners(bool reportFailure) {
    int32_t port = m_settings.GetPort();
    // Kept even when it could not listen: PollState finds it that way and tries again.
    m_listener = std::make_unique<CMonitorListenSocket>(*this, m_settings.GetIpAddr(), port, reportFailure);
    m_loopback = std::make_unique<CMonitorListenSocket>(*this, kLoopback, port, false);
    // Opening this one can fail because the configured address already covers loopback on the same
    // port, so it is dropped without a report.
    if (!m_loopback->IsListening()) m_loopback.reset();
}

void CMonitorEngineApp::DeleteListeners() {
    m_listener.reset();
    m_loopback.reset();
}

void CMonitorEngineApp::RebuildListenersLater() {
    // Several changes before the rebuild runs, such as Port and then IpAddr, lead to one rebuild
    // with the final values.
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    RunAfterHandler([this] {
        m_rebuildPending = false;
        // The engine may have stopped between the request and this call.
        if (!m_sink || m_shuttingDown) return;
        DeleteListeners();
        CreateListeners(true);
    });
}

void CMonitorEngineApp::ForEachListener(const std::function<void(CMonitorListenSocket&)>& fn) {
    if (m_listener) fn(*m_listener);
    if (m_loopback) fn(*m_loopback);
}

int32_t CMonitorEngineApp::GetStateWord() {
    int32_t state = kStateNotReachable;
    // The dialer is asked first: while it is connected or dialling, the route table is not read
    // and the own link decides the state.
    if (IDialerLink* dialer = Dialer()) {
        if (dialer->IsConnected())
            state = kStateReachable | kStateOwnLink;
        else if (dialer->IsDialing())
            state = kStateDialling;
    }
    if (!(state & kStateDialling)) m_dialRequested = false;
    ITrafficCounters::Route route;
    if (state == kStateNotReachable && Traffic() && Traffic()->FindDefaultRoute(route))
        state = kStateReachable;
    return state;
}

// Answers with the name PollState last took from the dialer; the fresh state word only decides
// whether that name still holds.
std::string CMonitorEngineApp::GetConnectionName() {
    int32_t state = GetStateWord();
    if ((state & (kStateNotReachable | 4)) || !Dialer()) {
        m_connectionName.clear();
        return {};
    }
    return m_connectionName;
}

void CMonitorEngineApp::PollState() {
    if (!m_sink || m_shuttingDown) return;
    bool remakeLoopback = false;
    if (m_listener && !m_listener->IsListening()) {
        m_listener.reset();
        // The loopback listener is checked only when the main one has failed. Both old sockets are
        // released before new ones open, so they cannot block the port.
        if (m_loopback && !m_loopback->IsListening()) {
            m_loopback.reset();
            remakeLoopback = true;
        }
    }
    int32_t port = m_settings.GetPort();
    // Failure is not reported here, since each poll would repeat the same message.
    if (!m_listener)
        m_listener = std::make_unique<CMonitorListenSocket>(*this, m_settings.GetIpAddr(), port, false);
    if (remakeLoopback) {
        m_loopback = std::make_unique<CMonitorListenSocket>(*this, kLoopback, port, false);
        if (!m_loopback->IsListening()) m_loopback.reset();
    }

    int32_t state = GetStateWord();
    if (state == m_lastState) return;
    // Stored before anything is sent, so a nested poll during the sends sees no change and does
    // not tell the monitors twice.
    m_lastState = state;
    ForEachListener([&](CMonitorListenSocket& listener) { listener.SendState(nullptr, state); });
    bool nameChanged = true;
    if (state & kStateNotReachable) {
        m_dialRequested = false;
        ForEachListener([](CMonitorListenSocket& listener) { listener.TakeBaseline(); });
        m_connectionName.clear();
    } else if (state & kStateReachable) {
        m_dialRequested = false;
        ForEachListener([](CMonitorListenSocket& listener) { listener.SetBaselineConnectTime(); });
        m_connectionName = Dialer() ? Dialer()->GetConnectionName() : std::string();
    } else if (state & kStateDialling) {
        m_connectionName = Dialer() ? Dialer()->GetConnectionName() : std::string();
    } else {
        // Any other state word leaves the cached name alone and sends none.
        nameChanged = false;
    }
    if (!nameChanged) return;
    std::string name = GetConnectionName();
    ForEachListener([&](CMonitorListenSocket& listener) { listener.SendConnectionName(nullptr, name); });
}

void CMonitorEngineApp::Connect() {
    m_dialRequested = true;
    PollState();
    // Taken before Dial, so the baseline precedes the new link's traffic.
    ForEachListener([](CMonitorListenSocket& listener) { listener.TakeBaseline(); });
    IDialerLink* dialer = Dialer();
    if (!dialer) return;
    if (!m_dod.name.empty()) {
        dialer->Dial();
        return;
    }
    if (!m_sink) return;
    m_dialRequested = false;
    PollState();
    // The text must be in the dialer before the notice is handled: OnDialerNotice fetches it from
    // there later, when the loop delivers the message.
    dialer->SetErrorText(kNoEntryText);
    m_sink->PostMessage(CMonitorSinkWnd::kDialerNotice, CDialerState::kNoEntry, CDialerState::kNoEntry);
}

void CMonitorEngineApp::Disconnect() {
    if (Dialer()) Dialer()->HangUp();
    m_dialRequested = false;
}

void CMonitorEngineApp::OnDialerNotice(int32_t state, int32_t error) {
    m_dialProgressText = DialStateText(state);
    if (state & IDialerLink::kConnectedBit) m_dialRequested = false;
    // Asked for only with an error, so an old error text does not travel with a normal progress
    // notice.
    std::string errorText = error != 0 && Dialer() ? Dialer()->GetErrorText() : std::string();
    CDialerState notice(state, error, m_dialProgressText, errorText, GetConnectionName());
    ForEachListener(
        [&](CMonitorListenSocket& listener) { listener.SendObject(nullptr, notice, MON_EVT_DIALER_STATE); });
}

void CMonitorEngineApp::ApplySetup(const std::string& key, const std::string& previous) {
    struct Switch {
        const char* name;
        int32_t code;
    };
    static constexpr Switch kSwitches[] = {
        {"AllowConfigDialer", MON_EVT_ALLOW_CONFIG_DIALER},
        {"AllowConfigICS", MON_EVT_ALLOW_CONFIG_ICS},
        {"AllowRemoteConfig", MON_EVT_ALLOW_REMOTE_CONFIG},
        {"AllowLanTest", MON_EVT_ALLOW_LAN_TEST},
        {"AllowAdvanced", MON_EVT_ALLOW_ADVANCED},
        {"AllowRemoteDisconnect", MON_EVT_ALLOW_REMOTE_DISCONNECT},
    };
    if (SameName(key, "Port")) {
        // Writing the value already in force causes no rebuild, so monitors keep their
        // connections.
        if (std::to_string(m_settings.GetPort()) != previous) RebuildListenersLater();
    } else if (SameName(key, "IpAddr")) {
        if (m_settings.GetIpAddr() != previous) RebuildListenersLater();
    } else if (SameName(key, "HangUpOnExit")) {
        if (Dialer()) Dialer()->SetHangUpOnExit(m_settings.GetSwitch("HangUpOnExit"));
    } else {
        for (const Switch& s : kSwitches) {
            if (!SameName(key, s.name)) continue;
            // Read back through the settings, so monitors hear the value in effect and not the
            // text that was written.
            bool on = m_settings.GetSwitch(s.name);
            ForEachListener(
                [&](CMonitorListenSocket& listener) { listener.SendSwitch(nullptr, s.code, on); });
        }
    }
}

void CMonitorEngineApp::LoadDialOnDemand() {
    m_dod = m_settings.LoadDialOnDemand();
    // Comes before the hand-over because it may fill m_dod from the phone book.
    GetDialEntryName();
    if (Dialer()) {
        Dialer()->SetIdleTime(m_dod.idleDisconnect);
        HandEntryToDialer();
    }
}

std::string CMonitorEngineApp::GetDialEntryName() {
    std::string name = m_settings.DialOnDemandSection().GetText("Name", "");
    IDialerLink* dialer = Dialer();
    if (name.empty() && dialer && dialer->HasLibrary()) {
        std::vector<std::string> names = dialer->GetEntryNames();
        CDodEntry params;
        if (!names.empty() && dialer->GetEntryDialParams(names.front(), params)) {
            params.m_entryName = names.front();
            // Stores the name along with the credentials, so the next call finds it in the
            // settings and leaves the phone book alone.
            SetDodEntry(params);
            name = names.front();
        }
    }
    m_dod.name = name;
    return name;
}

CDodEntry CMonitorEngineApp::GetDodEntry() {
    // The Name rule may store a phone-book entry's credentials first.
    std::string name = GetDialEntryName();
    return CDodEntry(name, m_dod.userId, m_dod.password, m_dod.domain, m_dod.callbackNumber);
}

void CMonitorEngineApp::StoreDialText(const char* name, const std::string& value) {
    m_settings.SetDialText(name, value);
    HandEntryToDialer();
}

void CMonitorEngineApp::SetDodEntry(const CDodEntry& entry) {
    // Each m_dod field is set before its StoreDialText call, because that call hands the whole of
    // m_dod to the dialer. The dialer therefore gets the entry five times, and only the last is
    // complete.
    m_dod.name = entry.m_entryName;
    StoreDialText("Name", entry.m_entryName);
    m_dod.userId = entry.m_userName;
    StoreDialText("UserID", entry.m_userName);
    m_dod.password = entry.m_password;
    StoreDialText("Password", entry.m_password);
    m_dod.domain = entry.m_domain;
    StoreDialText("Domain", entry.m_domain);
    m_dod.callbackNumber = entry.m_callbackNumber;
    StoreDialText("CallbackNumber", entry.m_callbackNumber);
}

void CMonitorEngineApp::HandEntryToDialer() {
    // The count is passed on less one, so a dialTries of 3 gives the dialer 2.
    if (Dialer()) Dialer()->SetEntry(m_dod.Entry(), m_dod.dialTries - 1);
}
