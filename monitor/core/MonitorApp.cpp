/*
 * Keeps the monitor connected to the engine and holds what the engine last reported. A timer
 * drives MaintainConnection, which replaces a failed socket, asks for traffic samples and lets the
 * connection switch raise its prompts. Engine messages pass through HandleEngineMessage into the
 * members here and are then passed on to open windows; state changes also go to the menu link's
 * clients. The tray icon, tip and menu are derived from these members, and menu commands come back
 * through RunCommand. Objects that emit signals are not destroyed inside their own signals.
 */
#include "monitor/core/MonitorApp.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "monitor/core/EngineInformationFile.h"
#include "monitor/core/MonitorStrings.h"
#include "monitor/core/ReadMonitorObject.h"
#include "monitor/core/VantorixProfile.h"
#include "platform/StringTable.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DunPerf.h"
#include "shared/records/MonitorCodes.h"

#ifndef QUOBREL_VERSION
#define QUOBREL_VERSION ""
#endif

namespace {

constexpr const char* kEngineUnit = "spindrel.service";
constexpr const char* kEngineHost = "Spindrel";

// A steady clock, so setting the computer's time does not disturb the intervals measured with it.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Text that does not begin with a number gives 0, which for the permission messages means not
// allowed.
int32_t NumberOf(const CDVMessage& message) {
    return static_cast<int32_t>(std::strtol(message.m_text.c_str(), nullptr, 10));
}

bool UnitInstalled() {
    for (const char* folder : {"/etc/systemd/system/", "/lib/systemd/system/", "/usr/lib/systemd/system/"}) {
        // With an error code a folder that cannot be examined counts as not holding the unit,
        // instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(std::string(folder) + kEngineUnit, error)) return true;
    }
    return false;
}

}  // namespace

CMonitorApp::CMonitorApp(std::string programFolder, Clock clock, QObject* parent)
    : QObject(parent),
      m_programFolder(std::move(programFolder)),
      m_clock(clock ? std::move(clock) : SteadyMs) {
    connect(&m_timer, &QTimer::timeout, this, &CMonitorApp::MaintainConnection);
    connect(&m_listener, &CMenuLinkListener::connectAsked, this, &CMonitorApp::Connect);
    connect(&m_listener, &CMenuLinkListener::disconnectAsked, this, [this] {
        // A client's request has nobody to ask: only a quiet link is taken down.
        if (!DisconnectNeedsQuestion()) Disconnect();
    });
}

CMonitorApp::~CMonitorApp() = default;

// The switch and the profile address must be set before MaintainConnection, whose first pass
// already uses both. That pass is made directly, so the first connection does not wait for a timer
// tick.
void CMonitorApp::Start() {
    m_switch = CConnectionSwitch(vantorix::GetInt("Setup", "NoConnectSwitch", 0) != 0,
                                 vantorix::LastServerState(), Now());
    SetProfileAddress(vantorix::GetText("Setup", "EngineIPAddr", ""));
    m_localDialer.Start();
    m_listener.Open(vantorix::AppPort());
    m_timer.start(kTimerMs);
    MaintainConnection();
}

void CMonitorApp::MaintainConnection() {
    if (m_socket && m_socket->HasFailed()) m_socket.reset();
    if (!m_socket) NewSocket();
    if (!(m_state & kStateReachable)) {
        // An answer lost with the link would otherwise leave the flag set, and no sample would be
        // asked for again.
        m_sampleOutstanding = false;
    } else if (!m_sampleOutstanding && m_lastSampleTime + kSampleEveryMs < Now() && m_socket) {
        // One request at a time: the next goes only after the last was answered and more than
        // kSampleEveryMs has passed since that answer.
        m_socket->SendCode(MON_CMD_GET_PERFORMANCE);
        m_sampleOutstanding = true;
    }
    AskAboutSwitch();
    RefreshIcon();
}

void CMonitorApp::AskAboutSwitch() {
    // The address is passed as a function, so the switch reads the current one if it needs it.
    switch (m_switch.Tick(m_state, Now(), [this] { return m_profileAddress; })) {
        case CConnectionSwitch::Prompt::kServerShutDown:
            emit serverShutDown();
            break;
        case CConnectionSwitch::Prompt::kServerOnline:
            emit serverOnline();
            break;
        case CConnectionSwitch::Prompt::kNone:
            break;
    }
}

// Tells the caller whether to dial. As after the other answers, the switch's new state is stored
// at once, so that the next Start begins from it.
bool CMonitorApp::ServerShutDownAnswered(int32_t answer) {
    bool dial = m_switch.ShutDownAnswered(answer, Now());
    StoreLastServerState();
    return dial;
}

void CMonitorApp::SelectDialUpEnded() {
    m_switch.DialEnded();
    StoreLastServerState();
}

void CMonitorApp::ServerOnlineAnswered(int32_t answer) {
    bool take = m_switch.OnlineAnswered(answer);
    StoreLastServerState();
    if (take) SwitchToSharedConnection();
}

void CMonitorApp::SwitchToSharedConnection() {
    m_switch.SharedConnectionTaken();
    // The local link goes down only if this program dialled it or is dialling it.
    m_localDialer.HangUpIfConnected();
}

void CMonitorApp::SetProfileAddress(const std::string& address) {
    // An empty value names no other computer any more than a missing one does.
    m_profileAddress = address.empty() ? std::string("127.0.0.1") : address;
}

void CMonitorApp::StoreLastServerState() {
    // Writes only on a difference. A missing value reads as 0, so a state of 0 is not written when
    // none was stored.
    if (vantorix::GetInt("Setup", "Last Server State", 0) != m_switch.LastServerState())
        vantorix::SetInt("Setup", "Last Server State", m_switch.LastServerState());
}

void CMonitorApp::DialogOpened(QObject* dialog) {
    // A QPointer turns null when its object is destroyed, so dialogs that went away without
    // DialogClosed are cleared out here.
    std::erase_if(m_otherDialogs, [](const QPointer<QObject>& open) { return open.isNull(); });
    m_otherDialogs.emplace_back(dialog);
}

void CMonitorApp::DialogClosed(QObject* dialog) {
    std::erase_if(m_otherDialogs,
                  [dialog](const QPointer<QObject>& open) { return open.isNull() || open == dialog; });
}

bool CMonitorApp::OtherDialogOpen() const {
    if (m_aboutDialog) return true;
    for (const QPointer<QObject>& open : m_otherDialogs)
        if (open) return true;
    return false;
}

// Permissions belong to one connection: they start as refused, apart from remote disconnect, which
// is allowed until the engine says otherwise. The assignment destroys the previous socket, so this
// must not run inside one of that socket's signals.
void CMonitorApp::NewSocket() {
    m_allowConfigDialer = m_allowConfigIcs = m_allowRemoteConfig = m_allowLanTest = m_allowAdvanced = 0;
    m_allowRemoteDisconnect = 1;
    m_socket = std::make_unique<CMonitorClientSocket>(vantorix::EngineAddress(),
                                                      static_cast<uint16_t>(vantorix::EnginePort()));
    CMonitorClientSocket* socket = m_socket.get();
    connect(socket, &CMonitorClientSocket::connected, this, &CMonitorApp::OnSocketConnected);
    connect(socket, &CMonitorClientSocket::failed, this, &CMonitorApp::OnSocketFailed);
    connect(socket, &CMonitorClientSocket::received, this, &CMonitorApp::OnEngineMessage);
}

void CMonitorApp::OnSocketConnected() {
    // The engine is there but its link's state is not known yet; the reply to the first request
    // replaces this value.
    SetState(kStateNotReachable);
    m_socket->SendCode(MON_CMD_GET_STATE);
    m_socket->SendCode(MON_CMD_GET_CONNECTION_NAME);
}

void CMonitorApp::OnSocketFailed() {
    // The socket is replaced on the next tick, never inside its own signal.
    SetState(kStateEngineUnreachable);
}

void CMonitorApp::SetState(int32_t state) {
    m_state = state;
    RefreshIcon();
}

// Called on each tick as well as on changes, because the icon also depends on how long ago traffic
// was seen. trayChanged is emitted only when the icon or the tip differs from the last one.
void CMonitorApp::RefreshIcon() {
    int32_t icon = m_chooser.IconId(m_state, Now(), m_lastTrafficTime);
    std::string tip = StateText();
    if (icon == m_iconId && tip == m_tip) return;
    m_iconId = icon;
    m_tip = std::move(tip);
    emit trayChanged();
}

void CMonitorApp::OnEngineMessage(const CDVMessage& message) {
    HandleEngineMessage(message);
    // The open windows see every message after the program has taken what it keeps.
    emit engineMessage(message);
}

void CMonitorApp::HandleEngineMessage(const CDVMessage& message) {
    // Handled before the success test, so a message box is shown whatever that flag says. While
    // one is open, further ones are dropped here, though engineMessage still carries them.
    if (message.m_code == MON_EVT_MESSAGE_BOX) {
        if (m_messageBoxOpen) return;
        m_messageBoxOpen = true;
        emit engineMessageBox(QString::fromStdString(message.m_text), static_cast<uint32_t>(message.m_id));
        return;
    }
    // A failed answer changes nothing kept here; OnEngineMessage still passes it on to the
    // windows.
    if (!message.m_success) return;
    switch (message.m_code) {
        case MON_EVT_STATE:
            m_switch.StateReceived();
            m_state = NumberOf(message);
            // A name from an earlier link must not outlive it. The default fills the gap until the
            // engine sends a name.
            if (m_state & (kStateNotReachable | kStateEngineUnreachable)) m_connectionName.clear();
            if (m_connectionName.empty()) m_connectionName = LoadString(monitorstrings::kTheInternet);
            RefreshIcon();
            m_listener.SetState(m_state);
            break;
        case MON_EVT_ALLOW_CONFIG_DIALER:
            m_allowConfigDialer = NumberOf(message);
            break;
        case MON_EVT_ALLOW_CONFIG_ICS:
            m_allowConfigIcs = NumberOf(message);
            break;
        case MON_EVT_PERFORMANCE:
            OnPerformance(message);
            break;
        case MON_EVT_CONNECTION_NAME:
            m_connectionName = message.m_text;
            break;
        case MON_EVT_ALLOW_REMOTE_CONFIG:
            m_allowRemoteConfig = NumberOf(message);
            break;
        case MON_EVT_ALLOW_LAN_TEST:
            m_allowLanTest = NumberOf(message);
            break;
        case MON_EVT_ALLOW_ADVANCED:
            m_allowAdvanced = NumberOf(message);
            break;
        case MON_EVT_ICS_AVAILABLE:
            m_icsAvailable = NumberOf(message);
            break;
        case MON_EVT_INFORMATION:
            OnInformation(message);
            break;
        case MON_EVT_SATELLITE_AVAILABLE:
            m_satelliteAvailable = NumberOf(message);
            break;
        case MON_EVT_ALLOW_REMOTE_DISCONNECT:
            m_allowRemoteDisconnect = NumberOf(message);
            break;
        default:
            break;
    }
}

void CMonitorApp::OnPerformance(const CDVMessage& message) {
    std::unique_ptr<CDunPerf> sample = ReadMonitorObject<CDunPerf>(message, RUNTIME_CLASS(CDunPerf));
    if (!sample) return;
    auto received = static_cast<uint32_t>(sample->m_bytesReceived);
    auto sent = static_cast<uint32_t>(sample->m_bytesSent);
    // The first sample of a link, or one after a counter was 0, has nothing to compare with.
    if (m_lastBytesReceived != 0 && m_lastBytesSent != 0 &&
        (received != m_lastBytesReceived || sent != m_lastBytesSent))
        m_lastTrafficTime = Now();
    m_lastBytesReceived = received;
    m_lastBytesSent = sent;
    m_sampleOutstanding = false;
    // Taken at the answer and not at the request, so a slow engine is not asked more often than it
    // can reply.
    m_lastSampleTime = Now();
}

void CMonitorApp::OnInformation(const CDVMessage& message) {
    std::unique_ptr<CDvInformation> facts =
        ReadMonitorObject<CDvInformation>(message, RUNTIME_CLASS(CDvInformation));
    if (!facts) return;
    // The kept record holds on to its own id; only the facts are taken over.
    uint32_t id = m_facts.GetId();
    m_facts.CopyFrom(*facts);
    m_facts.SetId(id);
    m_factsReceived = true;
    // Comes last because CollectInformation wakes on it and then writes m_facts.
    emit factsReceived();
}

std::string CMonitorApp::GetVersionText() {
    std::string version = QUOBREL_VERSION;
    return version.empty() ? std::string("N/A") : version;
}

bool CMonitorApp::IsLocalEngine() const {
    return vantorix::IsLocalAddress(vantorix::EngineAddress());
}

// One of the three is enough. While the engine is unreachable it cannot send its permission, and
// the stored one has been reset.
bool CMonitorApp::IsAdvanced() const {
    return m_allowAdvanced != 0 || (m_state & kStateEngineUnreachable) || IsLocalEngine();
}

std::vector<TrayMenuEntry> CMonitorApp::TrayMenu() const {
    // An empty menu while another dialog is open. The property sheet and the status dialog do not
    // count here; they are passed on as dialogOpen.
    if (OtherDialogOpen()) return {};
    TrayMenuInput input;
    input.state = m_state;
    input.dialogOpen = m_propertySheet || m_statusDialog;
    input.offerSharedConnection = m_switch.OfferSharedConnection();
    input.advanced = IsAdvanced();
    input.propsByDefault = vantorix::PropsByDefault();
    input.localEngine = IsLocalEngine();
    input.tools = FindTrayTools(m_programFolder);
    // Clients are listed in the order of Connections(), which RunCommand relies on to turn a
    // command back into a client's index.
    for (const CMenuLinkConnection* client : m_listener.Connections())
        input.clients.push_back({client->Name(), client->Items()});
    return ComposeTrayMenu(input);
}

void CMonitorApp::RunCommand(int32_t command) {
    using namespace traycommands;
    if (command >= kFirstClientCommand &&
        command < kFirstClientCommand + kCommandsPerClient * int32_t(CMenuLinkListener::kMaxClients)) {
        // With 30 commands per client an offset of 66 is item 6 of client 2, both counted from 0.
        int32_t offset = command - kFirstClientCommand;
        m_listener.ItemChosen(static_cast<size_t>(offset / kCommandsPerClient), offset % kCommandsPerClient);
        return;
    }
    switch (command) {
        case kConnect:
            Connect();
            break;
        case kStartServer:
            StartLocalEngineHost();
            break;
        case kStopServer:
            ShutDownEngine();
            break;
        case kClose:
            emit quitRequested();
            break;
        case kUseSharedConnection:
            SwitchToSharedConnection();
            break;
        case kSetwright:
        case kFtpTrevallo:
            // The tools are searched for again, so one removed since the menu was built is simply
            // not started. Each runs in its own folder.
            for (const TrayTool& tool : FindTrayTools(m_programFolder))
                if (tool.command == command)
                    QProcess::startDetached(
                        QString::fromStdString(tool.path), {},
                        QString::fromStdString(std::filesystem::path(tool.path).parent_path().string()));
            break;
        default:
            break;
    }
}

void CMonitorApp::Connect() {
    if (m_socket) m_socket->SendCode(MON_CMD_CONNECT);
}

bool CMonitorApp::DisconnectNeedsQuestion() const {
    // A traffic time of 0 means none has been seen, so no question is needed. Otherwise traffic
    // within the last kQuietTrafficMs, the limit included, asks for one.
    return m_lastTrafficTime != 0 && Now() - m_lastTrafficTime <= kQuietTrafficMs;
}

void CMonitorApp::Disconnect() {
    if (m_socket) m_socket->SendCode(MON_CMD_DISCONNECT);
}

void CMonitorApp::ShutDownEngine() {
    if (m_socket) m_socket->SendCode(MON_CMD_SHUT_DOWN);
}

void CMonitorApp::SetEngineAddress(const std::string& address) {
    // Compared before the new address is stored, as afterwards the two would be equal. Dropping
    // first does no harm: the reconnect is queued and reads the profile after the new value is in
    // it.
    if (m_socket && vantorix::EngineAddress() != address) DropSocket();
    vantorix::SetText("Setup", "EngineIPAddr", address);
    SetProfileAddress(address);
}

void CMonitorApp::SetEnginePort(int32_t port) {
    // The same order as in SetEngineAddress, for the same reason.
    if (m_socket && vantorix::EnginePort() != port) DropSocket();
    vantorix::SetInt("Setup", "Port", port);
}

void CMonitorApp::DropSocket() {
    m_socket.reset();
    m_allowConfigDialer = m_allowConfigIcs = m_allowRemoteConfig = m_allowLanTest = m_allowAdvanced = 0;
    m_allowRemoteDisconnect = 1;
    // Nothing is known of the engine until the new connection answers.
    SetState(kStateEngineUnreachable);
    // Runs once control is back in the event loop. A timer tick may have made a socket by then,
    // hence the test.
    QTimer::singleShot(0, this, [this] {
        if (!m_socket) MaintainConnection();
    });
}

// Tries the system service, then a program beside this one, then one on the search path. The first
// that is found decides: if starting it fails, the later ones are not tried. True means that a
// process was started, not that the engine is up.
bool CMonitorApp::StartLocalEngineHost() {
    QString systemctl = QStandardPaths::findExecutable("systemctl");
    if (!systemctl.isEmpty() && UnitInstalled())
        return QProcess::startDetached(systemctl, {"start", kEngineUnit});
    std::filesystem::path beside = std::filesystem::path(m_programFolder) / kEngineHost;
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error))
        return QProcess::startDetached(QString::fromStdString(beside.string()), {});
    QString onPath = QStandardPaths::findExecutable(kEngineHost);
    return !onPath.isEmpty() && QProcess::startDetached(onPath, {});
}

// Asks the engine for its facts and waits up to `waitMs`, then writes the file in any case.
// Without a fresh answer the facts last received are written, or an empty record if there were
// none.
std::string CMonitorApp::CollectInformation(int waitMs) {
    MaintainConnection();
    if (m_socket && !m_socket->HasFailed()) {
        m_socket->SendCode(MON_CMD_GET_INFORMATION);
        // A nested event loop, because the answer arrives through the socket's signals and would
        // never come if this call just blocked. Timers and other slots keep running meanwhile.
        // Facts, a socket failure or the time limit end it, whichever is first.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &CMonitorApp::factsReceived, &loop, &QEventLoop::quit);
        connect(m_socket.get(), &CMonitorClientSocket::failed, &loop, &QEventLoop::quit);
        limit.start(waitMs);
        loop.exec();
    }
    return WriteEngineInformation(m_facts, m_programFolder);
}
