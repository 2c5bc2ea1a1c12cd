/*
 * Speaks SOCKS 4, 4a and 5 with a client and then becomes a plain relay. Received bytes gather in
 * m_in, and TakeMessages takes whole messages off its front, with m_phase telling which one is
 * due. CONNECT and BIND may wait for a name lookup and go on in OnNameResolved; their outcome
 * comes through OnServerConnected or OnInbound, which answer the client and call StartRelaying.
 * UDP ASSOCIATE hands the traffic to a relay socket instead. A refused SOCKS 4 request ends the
 * connection, while Fail5 puts a SOCKS 5 client back to the greeting.
 */
#include "engine/socks/SocksClientSocket.h"

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "engine/socks/SocksBindSocket.h"
#include "engine/socks/SocksMessages.h"
#include "engine/socks/SocksUdpRelaySocket.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"
#include "shared/records/SocksProxy.h"
#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHooks.h"
#include "shared/socketcore/SocketHostNames.h"

namespace {
constexpr uint8_t kNoAcceptableMethod = 255;
constexpr uint8_t kConnect = 1, kBind = 2, kUdpAssociate = 3;

// Four address bytes of a dotted address; 0.0.0.0 for anything else.
void PutAddress(std::string& out, const std::string& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) parsed.s_addr = 0;
    // inet_pton already gives network byte order, so the four bytes are copied as they lie in
    // memory.
    out.append(reinterpret_cast<const char*>(&parsed.s_addr), 4);
}

// High byte first, as SOCKS sends it: port 1080 goes out as the bytes 4 and 56.
void PutPort(std::string& out, uint16_t port) {
    out.push_back(static_cast<char>(port >> 8));
    out.push_back(static_cast<char>(port & 0xFF));
}
}  // namespace

CSocksClientSocket::CSocksClientSocket(CProxyService* service, CProxyConnection* connection)
    : CProxyClientSocket(service, connection) {}

// Both helpers were made with a reference to this socket, so they must forget it before it is
// gone.
CSocksClientSocket::~CSocksClientSocket() {
    CloseBindListener();
    CloseRelay();
}

CSocksProxy& CSocksClientSocket::Record() const {
    return static_cast<CSocksProxy&>(m_service->Proxy());
}

void CSocksClientSocket::OnConnect(int error) {
    if (error != 0) {
        Abort(error);
        return;
    }
    if (!m_service || !m_connection) return;
    CSocksProxy& record = Record();
    // In these three cases a login inside SOCKS is to follow, and CheckAccess gets FALSE; the user
    // is then checked in CheckSocks4User or TakeCredentials.
    bool ownLogin = record.m_checkSocks4UserId || record.m_authMethod == CSocksProxy::kUserPassword ||
                    record.m_useEngineUsers;
    if (!CheckAccess(ownLogin ? FALSE : TRUE)) {
        Abort(WSAECONNREFUSED);
        return;
    }
    OpenRecord("SOCKS", LoadProxyString(IDS_CONNECTING), LoadProxyString(IDS_UNKNOWN_DESTINATION));
}

void CSocksClientSocket::OnReceive(int error) {
    // Once relaying, bytes no longer pass through m_in and the parsers but go straight to the
    // server side.
    if (m_phase == Phase::relaying) {
        CProxySocket* server = GetPeer();
        if (server && server->IsOpen())
            RelayTo(*server);
        else
            StallReading();
        return;
    }
    CProxyClientSocket::OnReceive(error);
}

BOOL CSocksClientSocket::WantsMoreData() {
    // Until the server side is there, what follows the request waits in the kernel.
    if (m_phase == Phase::connecting || m_phase == Phase::binding || m_phase == Phase::relaying) {
        StallReading();
        return FALSE;
    }
    // An association's control connection is still read, though OnReceiveData drops what arrives.
    return m_phase != Phase::closed;
}

void CSocksClientSocket::OnReceiveData(char* data, int length) {
    if (m_phase == Phase::closed || !m_service || !m_connection) return;
    if (!m_connection->GetServerSocket()) {
        Abort(WSAENOTCONN);
        return;
    }
    // Nothing more is expected on an association's control connection.
    if (m_phase == Phase::associated) return;
    // TCP may deliver a message in pieces or several at once, so new bytes go behind what an
    // earlier call left unfinished.
    m_in.append(data, static_cast<size_t>(length));
    TakeMessages();
}

void CSocksClientSocket::TakeMessages() {
    // Each pass takes one whole message or leaves. A client may send greeting and request in one
    // piece, and both are then handled here without another receive. While a connect or bind is
    // under way the default branch returns and leaves the bytes in m_in for later.
    while (!m_in.empty()) {
        Step step = Step::stop;
        switch (m_phase) {
            case Phase::credentials:
                step = TakeCredentials();
                break;
            case Phase::greeting:
            case Phase::request:
                if (m_in[0] == 4)
                    step = TakeSocks4();
                else if (m_in[0] == 5)
                    step = m_phase == Phase::greeting ? TakeGreeting() : TakeSocks5Request();
                else
                    EndAfterReply();
                break;
            default:
                return;
        }
        // With needMore the incomplete message stays in m_in until the next receive adds to it.
        if (step != Step::taken) return;
    }
}

CSocksClientSocket::Step CSocksClientSocket::TakeSocks4() {
    Socks4Request request;
    SocksParse parsed = ParseSocks4Request(m_in, request);
    if (parsed == SocksParse::incomplete) return Step::needMore;
    if (parsed == SocksParse::invalid) {
        EndAfterReply();
        return Step::stop;
    }
    // Erased before anything is answered or connected: what remains in m_in follows the request,
    // and StartRelaying sends it to the server.
    m_in.erase(0, request.length);
    m_socks4 = true;
    m_requestedPort = request.port;
    m_requestedAddress =
        Format("%d.%d.%d.%d", request.address[0], request.address[1], request.address[2], request.address[3]);
    ShowDestination(request.socks4a ? "SOCKS4A" : "SOCKS4", request.host, request.port);
    bool allowed = m_service->Context().access.IsRequestAllowed(this, request.host);
    if (!allowed || !CheckSocks4User(request.userId)) {
        // The result can be "taken" for a refusal too: Reply4 has closed the phase and emptied
        // m_in, so the loop in TakeMessages ends by itself.
        Reply4(kRefused4, request.port, m_requestedAddress);
        return Step::taken;
    }
    if (request.command != kConnect && request.command != kBind) {
        // Nothing to relay to: granting it would leave the client talking to nobody.
        LogError(IDS_SOCKS4_UNABLE_TO_CONNECT);
        Reply4(kFailed4, request.port, m_requestedAddress);
        return Step::taken;
    }
    ShowStatus(request.command == kConnect ? IDS_CONNECTING : IDS_BIND_STATUS);
    ResolveThen(request.command == kConnect ? Held::connect : Held::bind, request.host, request.port);
    return Step::taken;
}

bool CSocksClientSocket::CheckSocks4User(const std::string& userId) {
    CSocksProxy& record = Record();
    if (!record.m_checkSocks4UserId && !record.m_useEngineUsers) return true;
    // With both checks switched on either one is enough: a name that differs from the record's own
    // still gets its chance with the engine's users.
    if (record.m_checkSocks4UserId && userId == record.m_userName) return true;
    // No password comes with SOCKS 4: only a user without one passes by name.
    if (record.m_useEngineUsers)
        return m_service->Context().access.AuthenticateClient(this, GetPeer(), userId, std::string(), true);
    LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogAuthorizationFailure, userId);
    return false;
}

CSocksClientSocket::Step CSocksClientSocket::TakeGreeting() {
    Socks5Greeting greeting;
    SocksParse parsed = ParseSocks5Greeting(m_in, greeting);
    if (parsed == SocksParse::incomplete) return Step::needMore;
    if (parsed == SocksParse::invalid) {
        EndAfterReply();
        return Step::stop;
    }
    m_in.erase(0, greeting.length);
    CSocksProxy& record = Record();
    // Exactly one method is acceptable, and the engine's users take precedence over the record's
    // own setting. If user and password are required and the client offers only other methods, the
    // answer is 5, 255 and the phase stays at the greeting, so that another greeting can follow.
    uint8_t required =
        record.m_useEngineUsers ? CSocksProxy::kUserPassword : static_cast<uint8_t>(record.m_authMethod);
    bool offered =
        std::find(greeting.methods.begin(), greeting.methods.end(), required) != greeting.methods.end();
    char answer[2] = {5, static_cast<char>(offered ? required : kNoAcceptableMethod)};
    Send(answer, 2);
    if (offered) m_phase = required == CSocksProxy::kUserPassword ? Phase::credentials : Phase::request;
    return Step::taken;
}

CSocksClientSocket::Step CSocksClientSocket::TakeCredentials() {
    SocksCredentials credentials;
    SocksParse parsed = ParseSocksCredentials(m_in, credentials);
    if (parsed == SocksParse::incomplete) return Step::needMore;
    m_in.erase(0, credentials.length);
    CSocksProxy& record = Record();
    bool passed = false;
    // The credentials message has a version of its own, 1 and not 5; any other fails the check and
    // is sent back in the answer.
    if (credentials.version == 1) {
        // The engine's users are asked first; if they turn the pair down, the record's own user
        // and password can still let it pass when m_authMethod asks for them.
        if (record.m_useEngineUsers && m_service->Context().access.AuthenticateClient(
                                           this, GetPeer(), credentials.user, credentials.password, false)) {
            passed = true;
            m_connection->UpdateActiveConnection();
        } else if (record.m_authMethod == CSocksProxy::kUserPassword) {
            passed = credentials.user == record.m_userName && credentials.password == record.m_password;
        }
    }
    char answer[2] = {static_cast<char>(credentials.version), static_cast<char>(passed ? 0 : 1)};
    Send(answer, 2);
    if (passed) {
        m_phase = Phase::request;
        return Step::taken;
    }
    LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogAuthorizationFailure,
             credentials.user);
    // RFC 1929: a failed check closes the connection.
    EndAfterReply();
    return Step::stop;
}

CSocksClientSocket::Step CSocksClientSocket::TakeSocks5Request() {
    Socks5Request request;
    SocksParse parsed = ParseSocks5Request(m_in, request);
    if (parsed == SocksParse::incomplete) return Step::needMore;
    if (parsed == SocksParse::invalid) {
        EndAfterReply();
        return Step::stop;
    }
    m_in.erase(0, request.length);
    m_socks4 = false;
    m_requestedPort = request.destination.port;
    const std::string& host = request.destination.host;
    // The request is already off m_in, so after this failure the client can greet again and name
    // an IPv4 address or a host instead.
    if (request.destination.type == Socks5Address::kIPv6) {
        Fail5(kAddressTypeNotSupported, IDS_SOCKS5_ADDRESS_TYPE);
        return Step::taken;
    }
    ShowDestination("SOCKS5", host, request.destination.port);
    if (!m_service->Context().access.IsRequestAllowed(this, host)) {
        Fail5(kNotAllowed, 0);
        return Step::taken;
    }
    switch (request.command) {
        case kConnect:
            ShowStatus(IDS_CONNECTING);
            ResolveThen(Held::connect, host, request.destination.port);
            break;
        case kBind:
            ShowStatus(IDS_BIND_STATUS);
            ResolveThen(Held::bind, host, request.destination.port);
            break;
        case kUdpAssociate:
            ShowStatus(IDS_UDP_ASSOCIATE_STATUS);
            // Only the port comes from the request; the address the relay expects is that of the
            // control connection's peer.
            Associate(request.destination.port);
            break;
        default:
            Fail5(kCommandNotSupported, 0);
    }
    return Step::taken;
}

void CSocksClientSocket::ResolveThen(Held command, const std::string& host, uint16_t port) {
    // What the client sends meanwhile waits in the kernel.
    m_phase = command == Held::connect ? Phase::connecting : Phase::binding;
    // When the lookup has to be waited for, command, host and port are copied, because the parsed
    // request they come from is gone by the time OnNameResolved runs.
    if (HoldForName(host)) {
        m_held = command;
        m_heldHost = host;
        m_heldPort = port;
        return;
    }
    if (command == Held::connect)
        ConnectServer(host, port);
    else
        Bind(host, port);
}

void CSocksClientSocket::OnNameResolved() {
    // The relay may be waiting for names as well, so it is told first, whether or not this socket
    // holds a command.
    if (m_relay) m_relay->OnNamesResolved();
    if (!m_connection || m_held == Held::none) return;
    // The hold is emptied before the command runs, so a second notice finds Held::none and does
    // not connect or bind twice.
    Held command = std::exchange(m_held, Held::none);
    m_connection->m_requestHeld = false;
    std::string host = std::exchange(m_heldHost, std::string());
    if (command == Held::connect)
        ConnectServer(host, m_heldPort);
    else
        Bind(host, m_heldPort);
    // The command may have failed within the call and set the phase back to the greeting. Bytes
    // already in m_in would then lie there until the client happened to send more.
    ReadOn();
}

// Leftover bytes are taken before reading resumes, which keeps the client's messages in order.
void CSocksClientSocket::ReadOn() {
    TakeMessages();
    ResumeReading();
}

void CSocksClientSocket::Bind(const std::string& host, uint16_t port) {
    m_phase = Phase::binding;
    std::string address = ResolveSocketHost(host);
    if (address.empty()) {
        FailBind();
        return;
    }
    // 0.0.0.0 names no caller: anyone may call.
    if (address != "0.0.0.0" && !m_connection->GetServerSocket()->MayReach(address, port)) {
        if (m_socks4)
            Reply4(kRefused4, port, m_requestedAddress);
        else
            Fail5(kNotAllowed, 0);
        return;
    }
    const ServiceContext& app = m_service->Context();
    if (m_service->Proxy().m_usesInternetLink && !app.link.IsConnected()) {
        // The answer may come when this socket is gone, so the callback keeps a CSocketRef and
        // looks the socket up again. It then does what the direct way would have done, and also
        // reads on, since TakeMessages returned long ago.
        CSocketRef<CSocksClientSocket> self(this);
        LinkAnswer answer = app.link.RequestConnection([self](bool up) {
            CSocksClientSocket* client = self.Get();
            if (!client || !client->m_connection) return;
            client->m_connection->m_requestHeld = false;
            if (up)
                client->Listen();
            else
                client->FailBind();
            client->ReadOn();
            client->LookAtConnection();
        });
        if (answer == LinkAnswer::pending) {
            // The callback clears this mark again. An answer that is neither pending nor refused
            // goes on to Listen at once.
            m_connection->m_requestHeld = true;
            return;
        }
        if (answer == LinkAnswer::refused) {
            FailBind();
            return;
        }
    }
    Listen();
}

void CSocksClientSocket::Listen() {
    std::string internet;
    m_service->Context().link.IsConnected(internet);
    m_bind = std::make_unique<CSocksBindSocket>(*this);
    std::string address;
    UINT port = 0;
    // The port was left to the system, so it has to be read back: the client needs it to tell the
    // caller where to connect.
    if (!m_bind->Open(internet) || !m_bind->GetSockName(address, port)) {
        CloseBindListener();
        FailBind();
        return;
    }
    // On every address: the client reached this machine at the control connection's.
    if (address == "0.0.0.0") address = GetLocalAddress();
    // The first of a BIND's two replies names the listening address; the second, from OnInbound,
    // names the caller.
    if (m_socks4)
        Reply4(kGranted4, static_cast<uint16_t>(port), address);
    else
        Reply5(kSucceeded, address, static_cast<uint16_t>(port));
}

void CSocksClientSocket::FailBind() {
    if (m_socks4) {
        LogError(IDS_SOCKS4_UNABLE_TO_BIND);
        Reply4(kFailed4, m_requestedPort, m_requestedAddress);
    } else {
        Fail5(kFailure, IDS_SOCKS5_UNABLE_TO_BIND);
    }
}

void CSocksClientSocket::OnInbound(CSocksBindSocket& listener) {
    CProxyServerSocket* server = m_connection ? m_connection->GetServerSocket() : nullptr;
    // AcceptFrom stands last, so that no call is taken off the listener unless this connection can
    // still use it.
    if (m_phase != Phase::binding || !m_bind || !server || !server->AcceptFrom(listener)) return;
    // Later callers are refused.
    CloseBindListener();
    std::string peer;
    UINT peerPort = 0;
    server->GetPeerName(peer, peerPort);
    ShowStatus(IDS_CONNECT_STATUS);
    if (m_socks4)
        Reply4(kGranted4, static_cast<uint16_t>(peerPort), peer);
    else
        Reply5(kSucceeded, peer, static_cast<uint16_t>(peerPort));
    StartRelaying();
    LookAtConnection();
}

// OnInbound calls this from within the listener's own OnAccept, so deleting it on the spot would
// free an object whose method is still running. Forget cuts its way back to this socket in the
// meantime.
void CSocksClientSocket::CloseBindListener() {
    if (!m_bind) return;
    m_bind->Forget();
    DeleteAfterHandler(m_bind.release());
}

void CSocksClientSocket::CloseRelay() {
    if (!m_relay) return;
    m_relay->Forget();
    DeleteAfterHandler(m_relay.release());
}

// The relay opens on the address at which the client reached this machine. Success is answered
// with that address and the port the relay got; on failure the relay is closed and the client may
// ask again.
void CSocksClientSocket::Associate(uint16_t clientPort) {
    std::string local = GetLocalAddress();
    m_relay = std::make_unique<CSocksUdpRelaySocket>(*this);
    std::string address;
    UINT port = 0;
    if (!m_relay->Open(local, GetPeerAddress(), clientPort) || !m_relay->GetSockName(address, port)) {
        CloseRelay();
        Fail5(kFailure, IDS_SOCKS5_UNABLE_TO_ASSOCIATE);
        return;
    }
    m_phase = Phase::associated;
    m_in.clear();
    Reply5(kSucceeded, local, static_cast<uint16_t>(port));
}

void CSocksClientSocket::ConnectServer(const std::string& host, uint16_t port) {
    auto* server = m_connection->GetServerSocket();
    // The connect may end inside the call; its answer then has gone already.
    m_phase = Phase::connecting;
    // A false result is answered here, unless OnServerConnected ran inside the call and has moved
    // the phase on; the client would otherwise get two replies to one request.
    if (server->Connect(host.c_str(), port) || m_phase != Phase::connecting) return;
    bool refused = server->IsDestinationRefused();
    if (m_socks4) {
        LogError(IDS_SOCKS4_UNABLE_TO_CONNECT);
        Reply4(refused ? kRefused4 : kFailed4, port, m_requestedAddress);
    } else {
        Fail5(refused ? kNotAllowed : kHostUnreachable, IDS_SOCKS5_UNABLE_TO_CONNECT);
    }
}

void CSocksClientSocket::OnServerConnected(int error) {
    // Any other phase means that the request was answered already or that no CONNECT is waiting,
    // so a late notice sends nothing.
    if (m_phase != Phase::connecting || !m_connection) return;
    ShowStatus(error != 0 ? IDS_ERROR_CONNECTING : IDS_CONNECT_STATUS);
    std::string peer;
    UINT peerPort = 0;
    CProxyServerSocket* server = m_connection->GetServerSocket();
    if (error == 0 && server) server->GetPeerName(peer, peerPort);
    if (m_socks4) {
        Reply4(error != 0 ? kFailed4 : kGranted4, m_requestedPort, error != 0 ? m_requestedAddress : peer);
    } else if (error != 0) {
        Fail5(kHostUnreachable, 0);
    } else {
        Reply5(kSucceeded, peer, m_requestedPort);
    }
    if (error != 0) {
        // A new greeting may be waiting.
        ReadOn();
        return;
    }
    StartRelaying();
}

void CSocksClientSocket::StartRelaying() {
    CProxyServerSocket* server = m_connection->GetServerSocket();
    m_phase = Phase::relaying;
    // Bytes the client sent right behind its request must reach the server ahead of those relayed
    // later, so they go out before reading resumes on either side.
    if (!m_in.empty() && server) {
        server->Send(m_in.data(), static_cast<int>(m_in.size()));
        m_in.clear();
        m_in.shrink_to_fit();
    }
    ResumeReading();
    if (server) server->ResumeReading();
}

void CSocksClientSocket::ShowDestination(const char* protocol, const std::string& host, uint16_t port) {
    CHttpHeader& header = m_connection->GetHeader();
    header.m_scheme = protocol;
    header.m_host = {1, Format("%s:%d", host.c_str(), static_cast<int>(port))};
    m_connection->UpdateActiveConnection();
}

void CSocksClientSocket::ShowStatus(uint32_t stringId) {
    m_connection->GetHeader().m_method = LoadProxyString(stringId);
    m_connection->UpdateActiveConnection();
}

void CSocksClientSocket::Reply4(uint8_t code, uint16_t port, const std::string& address) {
    // Eight bytes in all: a zero, the code, two of port and four of address. Port comes before
    // address here, the other way round than in Reply5.
    std::string reply{'\0', static_cast<char>(code)};
    PutPort(reply, port);
    PutAddress(reply, address);
    Send(reply.data(), static_cast<int>(reply.size()));
    // SOCKS 4 has no second try on a connection.
    if (code != kGranted4) EndAfterReply();
}

// The closed phase makes further input ignored, sending is shut down only once the queued reply is
// out, and the deadline covers a client that does not close its side.
void CSocksClientSocket::EndAfterReply() {
    m_phase = Phase::closed;
    m_in.clear();
    ShutDownSendWhenDrained();
    m_connection->SetEndDeadline();
}

void CSocksClientSocket::Reply5(uint8_t code, const std::string& address, uint16_t port) {
    // Version, code, a reserved zero and address type 1 for IPv4; with address and port the reply
    // is 10 bytes long.
    std::string reply{5, static_cast<char>(code), 0, 1};
    PutAddress(reply, address);
    PutPort(reply, port);
    Send(reply.data(), static_cast<int>(reply.size()));
}

// A logStringId of 0 logs nothing. The reply carries zeros for address and port, and the phase
// returns to the greeting, so one connection can carry several tries.
void CSocksClientSocket::Fail5(uint8_t code, uint32_t logStringId) {
    if (logStringId != 0) LogError(logStringId);
    Reply5(code, std::string(), 0);
    m_phase = Phase::greeting;
    // The next request gets a server side of its own: the failed one's end is not this connection's.
    if (m_connection->GetServerSocket()->IsConnectStarted() && IsOpen()) {
        m_connection->RenewServerSocket();
        m_connection->m_endDeadline = 0;
    }
}
