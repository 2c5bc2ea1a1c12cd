/*
 * Serves monitor programs over TCP and turns their requests into calls on the engine. The
 * constructor opens the listener, OnAccept creates and owns a connection for each peer, and Handle
 * checks what that peer may do before it dispatches a command. Answers and notices go out through
 * SendTo, to one connection or to all of this listener's. Settings, ranges and links are reached
 * through CMonitorEngineApp, while the connections and the traffic baseline are held here.
 * TakeBaseline has to run before the link is up, so that SendPerformance can report the traffic of
 * the current connection.
 */
#include "monitor-engine/MonitorListenSocket.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "monitor-engine/IpRangeList.h"
#include "monitor-engine/MonitorConnection.h"
#include "monitor-engine/MonitorEngineApp.h"
#include "monitor-engine/MonitorMessage.h"
#include "monitor-engine/SharingControl.h"
#include "platform/Format.h"
#include "platform/link/CommandDialBackEnd.h"
#include "shared/records/DodEntry.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/DvInformation.h"
#include "shared/records/IcsConf.h"
#include "shared/records/IpRange.h"
#include "shared/records/MonitorCodes.h"
#include "shared/socketcore/SocketErrors.h"

namespace {

// How many connections may wait in the system's queue before OnAccept picks them up.
constexpr int kBacklog = 5;

// The listeners are made from Port and IpAddr: a value they cannot be made from is not stored.
bool IsAcceptableSetup(std::string_view argument) {
    // The argument has the form SetByName takes: key, blank, type digit, value. For "Port 1962"
    // the blank is at 4, the digit '1' at 5 and the value "962" starts at 6.
    size_t blank = argument.find(' ');
    // Without a blank or a type digit there is no value to judge. SetByName refuses such an
    // argument itself, so passing it on stores nothing.
    if (blank == std::string_view::npos || blank + 1 >= argument.size()) return true;
    std::string_view key = argument.substr(0, blank);
    std::string_view value = argument.substr(blank + 2);
    if (SameName(key, "Port")) {
        // Five digits at most keep atoi far from overflow, and the digit test rules out signs,
        // blanks and trailing text that atoi would skip or ignore.
        if (value.empty() || value.size() > 5 ||
            value.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        return IsPortNumber(std::atoi(std::string(value).c_str()));
    }
    // An empty address is accepted because the constructor then binds without naming one.
    if (SameName(key, "IpAddr")) return IsDottedOrEmpty(value);
    return true;
}

// The %d takes the port; the constructor appends the reason for the failure below this text.
constexpr const char* kNotListeningText =
    "Unable to open configuration listen socket on port %d.\n\nThe Spindrel Engine will continue to "
    "function, "
    "but will not be able\nto be configured using the Spindrel Monitor.\n\nAnother copy of the Spindrel "
    "Engine "
    "may be running or the\nport number may already be in use.\n\nPlease close any running copy of the "
    "Spindrel Engine or try\nusing a different port number.";

}  // namespace

// A failure does not throw: the object exists with m_listening false, so the creator has to ask
// IsListening. With reportFailure set, success is announced too.
CMonitorListenSocket::CMonitorListenSocket(CMonitorEngineApp& app, std::string address, int32_t port,
                                           bool reportFailure)
    : m_app(app), m_address(std::move(address)), m_port(port) {
    const char* bindAddress = m_address.empty() ? nullptr : m_address.c_str();
    int error = 0;
    // Checked before the cast to UINT, which would turn a negative port into a large positive one.
    if (port <= 0 || port > 0xFFFF) {
        error = WSAEINVAL;
    } else if (!Create(static_cast<UINT>(port), SOCK_STREAM, FD_ALL_EVENTS, bindAddress)) {
        error = WSAGetLastError();
    } else if (Listen(kBacklog)) {
        m_listening = true;
        if (reportFailure) m_app.ShowMessage(Format("Listening on port %d.", port));
        return;
    } else {
        // The error is fetched before Close, whose own socket calls could replace it.
        error = WSAGetLastError();
        Close();
    }
    if (reportFailure)
        m_app.ShowMessage(Format(kNotListeningText, port) + "\n\n" + ListenErrorReason(error, port) + ".");
}

// The listening socket is closed first, so no further peer is taken in while the connections are
// being destroyed.
CMonitorListenSocket::~CMonitorListenSocket() {
    Close();
    m_connections.clear();
}

// The connection is listed before Accept fills it in, so the list owns it from the start and both
// outcomes below find it there.
void CMonitorListenSocket::OnAccept(int) {
    auto* connection = new CMonitorConnection(this);
    m_connections.emplace_back(connection);
    if (!Accept(*connection)) {
        // The returned pointer is a temporary, so the connection is destroyed at the end of this
        // statement.
        TakeConnection(connection);  // deleted here
        return;
    }
    std::string address;
    UINT port = 0;
    // A peer whose address cannot be read is never started as a monitor; it goes through the
    // connection's close handling instead.
    if (connection->GetPeerName(address, port))
        connection->OnConnect(0);
    else
        connection->OnClose(WSAECONNREFUSED);
}

// Passes ownership from the list to the caller, who destroys the connection by dropping the
// result. A second call for the same pointer finds nothing and gives null.
std::unique_ptr<CMonitorConnection> CMonitorListenSocket::TakeConnection(CMonitorConnection* connection) {
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&](const auto& listed) { return listed.get() == connection; });
    if (it == m_connections.end()) return nullptr;
    // Moved out first, because erasing the entry while it still owned the connection would delete
    // it.
    std::unique_ptr<CMonitorConnection> taken = std::move(*it);
    m_connections.erase(it);
    return taken;
}

void CMonitorListenSocket::SendTo(CMonitorConnection* connection, const std::string& payload) {
    if (connection) {
        connection->SendPayload(payload);
        return;
    }
    // A send may drop a connection that does not read (deleted after the handler): walk a copy.
    std::vector<CMonitorConnection*> connections;
    for (const auto& each : m_connections)
        connections.push_back(each.get());
    for (CMonitorConnection* each : connections)
        each->SendPayload(payload);
}

// Builds the message once, then sends it to one or all. When the record cannot be written, the
// administrator is told and the monitor gets no answer.
void CMonitorListenSocket::SendObject(CMonitorConnection* connection, const CDVObject& record, int32_t code) {
    std::string message;
    CConfigMessage::Fault fault;
    if (!CConfigMessage::BuildObject(code, '+', record, message, fault)) {
        m_app.ShowMessage("A record could not be written: " + fault.text);
        return;
    }
    SendTo(connection, message);
}

void CMonitorListenSocket::SendState(CMonitorConnection* connection, int32_t state) {
    SendTo(connection, CConfigMessage::Reply(MON_EVT_STATE, 1, std::to_string(state)));
}

void CMonitorListenSocket::SendConnectionName(CMonitorConnection* connection, const std::string& name) {
    SendTo(connection, CConfigMessage::Reply(MON_EVT_CONNECTION_NAME, 0, name));
}

void CMonitorListenSocket::SendSwitch(CMonitorConnection* connection, int32_t code, bool on) {
    SendTo(connection, CConfigMessage::Reply(code, 1, on ? "1" : "0"));
}

// Tells one new monitor which functions to offer. GetSwitch takes a missing value as on, so a
// fresh installation announces each of the six settings as allowed; the last two messages report
// abilities of the machine, not settings.
void CMonitorListenSocket::SendFirstBatch(CMonitorConnection& connection) {
    const CMonitorSettings& settings = m_app.Settings();
    SendSwitch(&connection, MON_EVT_ALLOW_CONFIG_DIALER, settings.GetSwitch("AllowConfigDialer"));
    SendSwitch(&connection, MON_EVT_ALLOW_CONFIG_ICS, settings.GetSwitch("AllowConfigICS"));
    SendSwitch(&connection, MON_EVT_ALLOW_REMOTE_CONFIG, settings.GetSwitch("AllowRemoteConfig"));
    SendSwitch(&connection, MON_EVT_ALLOW_LAN_TEST, settings.GetSwitch("AllowLanTest"));
    SendSwitch(&connection, MON_EVT_ALLOW_ADVANCED, settings.GetSwitch("AllowAdvanced"));
    SendSwitch(&connection, MON_EVT_ALLOW_REMOTE_DISCONNECT, settings.GetSwitch("AllowRemoteDisconnect"));
    SendSwitch(&connection, MON_EVT_ICS_AVAILABLE, m_app.IsIcsAvailable());
    // No satellite link control exists on this platform.
    SendSwitch(&connection, MON_EVT_SATELLITE_AVAILABLE, false);
}

// First decides whether the peer may give the command, then runs it. Loopback peers skip both
// checks. A refused command is dropped without an answer, as is an unknown code.
void CMonitorListenSocket::Handle(CMonitorConnection& connection, const CConfigMessage::Request& request,
                                  std::string_view payload) {
    int32_t code = request.code;
    // The switches were only carried to the monitors, which any program can ignore: the engine
    // holds its peers to them itself.
    if (!connection.IsLoopbackPeer()) {
        if (CMonitorMessage::IsLoopbackOnly(code)) return;
        const char* required = CMonitorMessage::RequiredSwitch(code);
        // A null switch means the command is open to each admitted peer, as with
        // MON_CMD_GET_STATE. With AllowLanTest at 0, a remote MON_CMD_LAN_TEST ends here.
        if (required && !m_app.Settings().GetSwitch(required)) return;
    }
    using Section = CMonitorSettings::Section;
    CMonitorSettings& settings = m_app.Settings();
    switch (code) {
        case MON_CMD_LIST_PHONEBOOK:
            SendPhoneBook(connection);
            break;
        case MON_CMD_GET_DOD_ENTRY:
            SendObject(&connection, m_app.GetDodEntry(), MON_REP_DOD_ENTRY);
            break;
        case MON_CMD_SET_DOD_ENTRY:
            // A payload that does not load as a CDodEntry changes nothing and gets no reply.
            if (auto entry = CMonitorMessage::ReadObject<CDodEntry>(payload, RUNTIME_CLASS(CDodEntry))) {
                m_app.SetDodEntry(*entry);
                // The entry is read back from the engine, so the monitor sees what is now in force
                // and not an echo of its own message.
                SendObject(&connection, m_app.GetDodEntry(), MON_REP_DOD_ENTRY);
            }
            break;
        case MON_CMD_GET_DOD_VALUE:
        case MON_CMD_GET_SETUP_VALUE: {
            // Both commands share one lookup; the code selects the section here and the matching
            // reply code below.
            Section section = code == MON_CMD_GET_DOD_VALUE ? Section::kDialOnDemand : Section::kSetup;
            if (auto value = settings.GetByName(section, request.argument))
                SendTo(&connection,
                       CConfigMessage::NameValue(
                           code == MON_CMD_GET_DOD_VALUE ? MON_REP_DOD_VALUE : MON_REP_SETUP_VALUE, 1,
                           value->first, value->second));
            break;
        }
        case MON_CMD_SET_DOD_VALUE:
            HandleDialValue(request.argument);
            break;
        case MON_CMD_SET_SETUP_VALUE:
            HandleSetupValue(connection, request.argument);
            break;
        case MON_CMD_LIST_IP_RANGES:
        case MON_CMD_ADD_IP_RANGE:
        case MON_CMD_MODIFY_IP_RANGE:
        case MON_CMD_DELETE_IP_RANGE:
            HandleIpRange(connection, code, payload);
            break;
        case MON_CMD_GET_STATE:
            SendState(&connection, m_app.GetStateWord());
            break;
        case MON_CMD_CONNECT:
            m_app.Connect();
            break;
        case MON_CMD_DISCONNECT:
            m_app.Disconnect();
            break;
        case MON_CMD_GET_PERFORMANCE:
            SendPerformance(connection);
            break;
        case MON_CMD_GET_CONNECTION_NAME:
            SendConnectionName(&connection, m_app.GetConnectionName());
            break;
        case MON_CMD_SHUT_DOWN:
            m_app.RequestShutDown();
            break;
        case MON_CMD_GET_ICS_CONFIG:
            SendObject(&connection, MakeIcsConf(m_app.Sharing()), MON_EVT_ICS_CONFIG);
            break;
        case MON_CMD_LAN_TEST:
            // The answer has its own buffer: a request shorter than its header must not be written past.
            SendTo(&connection, CMonitorMessage::LanTestAnswer(payload.size()));
            break;
        case MON_CMD_SET_ICS_CONFIG:
            SetIcsConfig(payload);
            break;
        case MON_CMD_GET_INFORMATION: {
            CDvInformation information;
            information.Collect();
            SendObject(&connection, information, MON_EVT_INFORMATION);
            break;
        }
        default:
            break;
    }
}

// Stores one dial-on-demand value. The engine keeps these values in memory, so a successful write
// is followed by LoadDialOnDemand; without it the new value would wait in the registry unused.
void CMonitorListenSocket::HandleDialValue(std::string_view argument) {
    // With no blank, find gives npos and substr takes the whole argument as the key, so a bare
    // command name is caught as well.
    std::string_view key = argument.substr(0, argument.find(' '));
    if (DialCommands::IsCommandName(key)) {
        m_app.ShowMessage("Ignored a change of \"" + std::string(key) +
                          "\" from a monitor program: dial commands are set on the machine.");
        return;
    }
    std::string failure;
    if (!m_app.Settings().SetByName(CMonitorSettings::Section::kDialOnDemand, argument, &failure).empty())
        m_app.LoadDialOnDemand();
    if (!failure.empty()) m_app.ShowMessage(failure);
}

// Stores one Setup value and lets the engine act on it. An unacceptable Port or IpAddr is dropped
// before the registry is touched, which leaves the old listener settings in place.
void CMonitorListenSocket::HandleSetupValue(CMonitorConnection&, std::string_view argument) {
    std::string_view key = argument.substr(0, argument.find(' '));
    if (!IsAcceptableSetup(argument)) return;
    // Read before SetByName overwrites it, because ApplySetup is given the old text along with the
    // name of the changed key.
    std::string previous = m_app.Settings().Setup().GetText(key, "");
    std::string failure;
    std::string written = m_app.Settings().SetByName(CMonitorSettings::Section::kSetup, argument, &failure);
    if (!written.empty()) m_app.ApplySetup(written, previous);
    if (!failure.empty()) m_app.ShowMessage(failure);
}

// Lists, adds, changes or deletes IP ranges. A listing goes only to the connection that asked,
// while a successful change is announced with a null connection, so every monitor on this listener
// learns of it.
void CMonitorListenSocket::HandleIpRange(CMonitorConnection& connection, int32_t code,
                                         std::string_view payload) {
    CIpRangeList* ranges = m_app.IpRanges();
    if (!ranges) return;
    // Handled before the payload is parsed, since a listing needs no record and would otherwise be
    // rejected for lacking one.
    if (code == MON_CMD_LIST_IP_RANGES) {
        ranges->SendAll([&](const CIpRange& range) { SendObject(&connection, range, MON_EVT_IP_RANGE); });
        return;
    }
    std::unique_ptr<CIpRange> received =
        CMonitorMessage::ReadObject<CIpRange>(payload, RUNTIME_CLASS(CIpRange));
    if (!received) return;
    switch (code) {
        case MON_CMD_ADD_IP_RANGE: {
            // The stored range takes an identity of its own; the copy sent names it.
            auto stored = std::make_unique<CIpRange>(received->m_firstAddress, received->m_lastAddress);
            // The copy and the identity are both taken before the move below, after which stored
            // is null and can no longer be read.
            CIpRange added(stored->m_firstAddress, stored->m_lastAddress);
            uint32_t id = stored->GetId();
            if (ranges->Add(std::move(stored))) {
                added.SetId(id);
                SendObject(nullptr, added, MON_EVT_IP_RANGE);
            }
            break;
        }
        case MON_CMD_MODIFY_IP_RANGE: {
            CIpRange changed;
            // The notice is built from the record Modify fills in, not from the one received, and
            // goes out only when Modify succeeds.
            if (ranges->Modify(*received, changed)) SendObject(nullptr, changed, MON_EVT_IP_RANGE_CHANGED);
            break;
        }
        case MON_CMD_DELETE_IP_RANGE: {
            uint32_t id = 0;
            if (ranges->Remove(*received, id))
                SendTo(nullptr, CConfigMessage::Removal(MON_EVT_IP_RANGE_DELETED, id, "CIpRange"));
            break;
        }
        default:
            break;
    }
}

// Sends one message per phone book entry, with no closing message; an empty phone book therefore
// yields no answer at all.
void CMonitorListenSocket::SendPhoneBook(CMonitorConnection& connection) {
    IDialerLink* dialer = m_app.Dialer();
    if (!dialer || !dialer->HasLibrary()) return;
    for (const std::string& name : dialer->GetEntryNames()) {
        CDodEntry entry;
        dialer->GetEntryDialParams(name, entry);
        // Set after the parameters are read, so the record carries the listed name whatever that
        // call left in the field.
        entry.m_entryName = name;
        SendObject(&connection, entry, MON_REP_PHONEBOOK_ENTRY);
    }
}

// Builds one sample from the current link counters, the stored baseline and, where available, the
// sharing statistics. It may also correct the baseline's connect time.
void CMonitorListenSocket::SendPerformance(CMonitorConnection& connection) {
    CDunPerf sample;
    IDialerLink* dialer = m_app.Dialer();
    ITrafficCounters::Counters counters;
    if (ITrafficCounters* traffic = m_app.Traffic())
        counters = traffic->ReadLinkCounters(dialer && dialer->IsConnected());
    // Counts since the baseline only while they are of the same interface and have not started
    // again; the speed is the sample's own.
    bool sameLink = counters.interfaceName == m_baselineCounters.interfaceName;
    auto sinceBaseline = [&](uint64_t now, uint64_t base) {
        // With a baseline of 1000, a reading of 1500 gives 500. A reading of 200 means the counter
        // restarted, so 200 is reported whole; subtracting would wrap to a huge number. Another
        // interface is treated the same way.
        uint64_t count = sameLink && now >= base ? now - base : now;
        // Only the low 32 bits fit the record: 3,000,000,000 is stored as -1,294,967,296, the same
        // bits read as signed.
        return static_cast<int32_t>(static_cast<uint32_t>(count));
    };
    sample.m_bytesReceived = sinceBaseline(counters.received, m_baselineCounters.received);
    sample.m_bytesSent = sinceBaseline(counters.sent, m_baselineCounters.sent);
    sample.m_connectSpeed = counters.speed;
    sample.m_routeAge = counters.routeAge;
    sample.m_connectTime = m_baseline.m_connectTime;
    sample.m_connectionName = m_app.GetConnectionName();
    // A sample older than its connect time would show a negative duration, as can happen when the
    // clock is set back. The connect time is worked out anew first and the sample time read after
    // it; the new value stays in m_baseline for later samples.
    if (sample.m_sampleTime < sample.m_connectTime) {
        SetBaselineConnectTime();
        sample.m_connectTime = m_baseline.m_connectTime;
        sample.m_sampleTime = CTime::GetCurrentTime();
    }
    IcsStatsBlock statistics;
    // Availability is tested before Sharing() is dereferenced. Unless GetStatistics returns 0, the
    // sample keeps the statistics it was constructed with.
    if (m_app.IsIcsAvailable() && m_app.Sharing()->GetStatistics(statistics) == 0) {
        sample.m_icsStats.m_words = statistics.words;
        sample.m_icsStats.m_text = CapIcsText(statistics.text);
    }
    SendObject(&connection, sample, MON_EVT_PERFORMANCE);
}

// Both the sharing control and a loadable record are needed; otherwise the configuration stays as
// it is.
void CMonitorListenSocket::SetIcsConfig(std::string_view payload) {
    ISharingControl* sharing = m_app.Sharing();
    std::unique_ptr<CIcsConf> conf = CMonitorMessage::ReadObject<CIcsConf>(payload, RUNTIME_CLASS(CIcsConf));
    if (!sharing || !conf) return;
    sharing->SetConfiguration(IcsBlockOf(*conf));
}

void CMonitorListenSocket::TakeBaseline() {
    // Once the link is up the baseline must stay put, or the counts would start again in the
    // middle of a connection.
    if (m_app.GetStateWord() & kStateReachable) return;
    IDialerLink* dialer = m_app.Dialer();
    if (ITrafficCounters* traffic = m_app.Traffic()) {
        // The whole reading is kept, interface name included, because SendPerformance compares
        // that name before subtracting.
        m_baselineCounters = traffic->ReadLinkCounters(dialer && dialer->IsConnected());
        m_baseline.m_routeAge = m_baselineCounters.routeAge;
    }
}

// Dates the connection back by the age of the default route: at 10:00:00 with a route 90 seconds
// old, the connect time is 09:58:30. With no counters or no default route, the current time is
// used.
void CMonitorListenSocket::SetBaselineConnectTime() {
    ITrafficCounters::Route route;
    CTime now = CTime::GetCurrentTime();
    if (m_app.Traffic() && m_app.Traffic()->FindDefaultRoute(route))
        m_baseline.m_connectTime = CTime(now.GetTime() - route.ageSeconds);
    else
        m_baseline.m_connectTime = now;
}
