/*
 * Drives an FTP client's control connection through four states: login, connecting, connected and
 * ending. Received bytes collect in m_input, HandleLines cuts them into lines, and HandleLine
 * sends each to LoginLine or, once connected and logged in, to CommandLine. OpenServer starts the
 * connect and OnServerConnect ends it, either going on with the buffered lines or falling back to
 * login. PASV and an accepted PORT each get a new data channel, whose relay port replaces the real
 * one in what the other side is told.
 */
#include "engine/ftp/FTPClientSocket.h"

#include "engine/ftp/FTPServerSocket.h"
#include "engine/ftpwire/FtpReplyFilter.h"
#include "engine/rules/EngineStrings.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketErrors.h"

namespace {
constexpr const char* kLoginIncorrect = "530 Login incorrect.\r\n";
constexpr const char* kLoginFirst = "530 Please login with USER and PASS.\r\n";
constexpr const char* kGoodbye = "221 Goodbye.\r\n";
constexpr const char* kNotImplemented = "502 Command not implemented.\r\n";
constexpr const char* kLineTooLong = "500 Line too long.\r\n";

std::string WithoutLineEnds(std::string line) {
    // Removes every CR and LF, not just the last ones, so that a line sent on carries only the one
    // CRLF added to it.
    std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
    return line;
}
}  // namespace

CFTPClientSocket::~CFTPClientSocket() = default;

CFTPProxy& CFTPClientSocket::Proxy() const {
    return static_cast<CFTPProxy&>(m_service->Proxy());
}

void CFTPClientSocket::OnConnect(int error) {
    if (!m_service || !m_connection) return;
    CFTPProxy& proxy = Proxy();
    // Without any proxy credentials the client counts as logged in from the start; the two flags
    // below each treat an unset name or password as already given.
    m_loggedIn = proxy.m_userName.empty() && proxy.m_password.empty() && !proxy.m_useEngineUsers;
    m_userAccepted = proxy.m_userName.empty();
    m_passwordMatched = proxy.m_password.empty();
    if (!Admit(error, m_loggedIn)) return;
    OpenRecord(LoadProxyString(IDS_FTP_SCHEME), LoadProxyString(IDS_CONNECTING),
               LoadProxyString(IDS_UNKNOWN_DESTINATION));
    if (proxy.m_useDefaultServer) {
        m_serverHost = proxy.m_remoteHost;
        m_serverPort = proxy.m_remotePort > 0 ? proxy.m_remotePort : ftp::kDefaultPort;
    }
    Answer(Format("220 %s %s %s - %s\r\n", LoadString(IDS_APP_NAME).c_str(),
                  LoadProxyString(IDS_VERSION).c_str(), EngineFileVersion(),
                  LoadProxyString(IDS_FTP_PROXY_METHOD).c_str()));
}

BOOL CFTPClientSocket::WantsMoreData() {
    // While the server side connects, the client's further lines wait in the kernel.
    return WantsMoreDataUnless(m_state == State::connecting);
}

void CFTPClientSocket::OnReceiveData(char* data, int length) {
    if (m_state == State::ending) return;
    m_input.append(data, static_cast<size_t>(length));
    HandleLines();
}

// Handles complete lines only while the state allows it. When a line starts a connect, the loop
// stops and leaves later lines in m_input, where OnServerConnect picks them up.
void CFTPClientSocket::HandleLines() {
    while (m_state == State::login || m_state == State::connected) {
        size_t end = m_input.find('\n');
        if (end == std::string::npos) {
            // An unfinished line is bounded as well, so a client that never sends a line end
            // cannot make m_input grow without limit.
            if (m_input.size() > ftp::kMaxLine) EndWith(kLineTooLong);
            return;
        }
        if (end > ftp::kMaxLine) {
            EndWith(kLineTooLong);
            return;
        }
        std::string line = WithoutLineEnds(m_input.substr(0, end));
        // Taken out before it is handled: an immediate connect calls HandleLines again from inside
        // HandleLine, which would otherwise read the same line twice.
        m_input.erase(0, end + 1);
        HandleLine(std::move(line));
    }
}

// A connected server alone is not enough: the USER line can open it before the proxy's password
// has come, and until then lines still go to LoginLine.
void CFTPClientSocket::HandleLine(std::string line) {
    if (m_state == State::connected && m_loggedIn)
        CommandLine(line);
    else
        LoginLine(line);
}

void CFTPClientSocket::LoginLine(const std::string& line) {
    if (ftp::StartsWithWord(line, "user ")) {
        UserLine(line);
    } else if (ftp::StartsWithWord(line, "pass ")) {
        PassLine(line);
    } else if (ftp::StartsWithWord(line, "open ") || ftp::StartsWithWord(line, "site ")) {
        // Before login the address is only kept for a later line, and the answer comes from
        // checking the name or password held so far.
        ftp::SplitHostPort(ftp::ArgumentOf(line), m_serverHost, m_serverPort);
        if (m_loggedIn)
            OpenServer(std::string());
        else if (m_userAccepted)
            CheckPassword(m_proxyPassword, true);
        else
            CheckUser(m_proxyUser, true);
    } else if (EqualsNoCase(Trim(line), "quit")) {
        EndWith(kGoodbye);
    } else {
        // Clients ask for features and TLS first; they carry on with the login after a refusal.
        Answer(kLoginFirst);
    }
}

void CFTPClientSocket::UserLine(const std::string& line) {
    CFTPProxy& proxy = Proxy();
    char separator = proxy.m_separator.empty() ? '\0' : proxy.m_separator.front();
    ftp::LoginParts parts = separator ? ftp::SplitUserLine(line, separator) : ftp::LoginParts{};
    if (parts.separated) {
        m_serverPort = ftp::kDefaultPort;
        ftp::SplitHostPort(parts.host, m_serverHost, m_serverPort);
        // A line without a proxy user name relies on the earlier verdict, unless a name is
        // configured; then the stored m_proxyUser is checked again.
        bool accepted = m_userAccepted;
        if (parts.secret) {
            m_proxyUser = *parts.secret;
            accepted = CheckUser(m_proxyUser, false);
        } else if (!proxy.m_userName.empty()) {
            accepted = CheckUser(m_proxyUser, false);
        }
        // Set before OpenServer, because an immediate connect finishes inside that call.
        MergeGreeting();
        if (accepted) OpenServer(parts.command + "\r\n");
        return;
    }
    if (proxy.m_useDefaultServer && m_loggedIn) {
        // The default server takes the line once the client may reach it: at once without the
        // proxy's own credentials, else after them; a plain USER is the proxy login till then.
        MergeGreeting();
        OpenServer(line + "\r\n");
        return;
    }
    m_proxyUser = ftp::ArgumentOf(line);
    CheckUser(m_proxyUser, true);
}

void CFTPClientSocket::PassLine(const std::string& line) {
    CFTPProxy& proxy = Proxy();
    char separator = proxy.m_separator.empty() ? '\0' : proxy.m_separator.front();
    ftp::LoginParts parts = separator ? ftp::SplitPassLine(line, separator) : ftp::LoginParts{};
    if (!parts.separated) {
        m_proxyPassword = ftp::ArgumentOf(line);
        CheckPassword(m_proxyPassword, true);
        return;
    }
    m_proxyPassword = *parts.secret;
    // No success reply here, since the client must get one answer per PASS: the server's when
    // connected, otherwise the 230 below.
    if (!CheckPassword(m_proxyPassword, false)) return;
    if (m_state == State::connected)
        SendToServer(parts.command + "\r\n");
    else
        Answer(Format("230 User %s logged in.\r\n", m_proxyUser.c_str()));
}

// With the engine's users each name passes here, and CheckPassword judges name and password
// together. Otherwise both proxy credentials must be set and the name must equal the configured
// one, case included.
bool CFTPClientSocket::CheckUser(const std::string& user, bool reply) {
    CFTPProxy& proxy = Proxy();
    m_userAccepted = proxy.m_useEngineUsers ||
                     (!proxy.m_userName.empty() && !proxy.m_password.empty() && user == proxy.m_userName);
    if (!m_userAccepted) {
        RefuseLogin();
        return false;
    }
    if (!reply) return true;
    // A password that matched earlier completes the login here, even though its own PASS was
    // refused for want of an accepted user.
    if (proxy.m_useEngineUsers || (!m_passwordMatched && !proxy.m_password.empty())) {
        Answer(Format("331 Password required for %s.\r\n", user.c_str()));
    } else {
        m_loggedIn = true;
        Answer(Format("230 User %s logged in.\r\n", user.c_str()));
    }
    return true;
}

bool CFTPClientSocket::CheckPassword(const std::string& password, bool reply) {
    CFTPProxy& proxy = Proxy();
    bool in;
    if (proxy.m_useEngineUsers) {
        in = m_userAccepted && m_service->Context().access.AuthenticateClient(
                                   this, m_connection->GetServerSocket(), m_proxyUser, password, true);
    } else {
        m_passwordMatched = password == proxy.m_password;
        // A password alone logs in no client whose user was refused.
        in = m_passwordMatched && m_userAccepted;
    }
    if (!in) {
        Answer(kLoginIncorrect);
        // The engine's users log their own failures.
        if (!proxy.m_useEngineUsers)
            LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogAuthorizationFailure,
                     proxy.m_userName);
        return false;
    }
    m_loggedIn = true;
    if (reply) Answer(Format("230 User %s logged in.\r\n", m_proxyUser.c_str()));
    m_connection->GetHeader().m_userName = m_connection->GetUserName();
    m_connection->UpdateActiveConnection();
    return true;
}

// The wish is kept in a flag too, since ConnectServer may replace the server socket, whose new
// filter must be told again.
void CFTPClientSocket::MergeGreeting() {
    m_mergeGreeting = true;
    if (auto* server = static_cast<CFTPServerSocket*>(m_connection->GetServerSocket()))
        server->Filter().MergeGreeting();
}

void CFTPClientSocket::RefuseLogin() {
    Answer(kLoginIncorrect);
    LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogAuthorizationFailure,
             Proxy().m_userName);
}

void CFTPClientSocket::OpenServer(std::string pending) {
    if (m_state == State::connected) {
        SendToServer(pending);
        return;
    }
    if (m_serverHost.empty()) {
        FailServer(WSAEHOSTUNREACH);
        return;
    }
    // Both are set before connecting, because an immediate connect calls OnServerConnect inside
    // ConnectServer, and that ignores every state but connecting.
    m_forServer = std::move(pending);
    m_state = State::connecting;
    // A server given by name is resolved off the loop first.
    if (!HoldForName(m_serverHost)) ConnectServer();
}

void CFTPClientSocket::OnNameResolved() {
    if (ReleaseNameHold()) ConnectServer();
}

void CFTPClientSocket::ConnectServer() {
    CProxyServerSocket* server = m_connection->GetServerSocket();
    if (server && server->IsConnectStarted()) {
        // A new try after a failed one: a fresh socket, which merges the greeting as asked.
        server = m_connection->RenewServerSocket();
        if (server && m_mergeGreeting) static_cast<CFTPServerSocket*>(server)->Filter().MergeGreeting();
    }
    CHttpHeader& record = m_connection->GetHeader();
    record.m_host = {1, Format("%s:%d", m_serverHost.c_str(), m_serverPort)};
    m_connection->UpdateActiveConnection();
    if (!server) {
        FailServer(WSAENOTSOCK);
        return;
    }
    // An immediate connect has already told OnServerConnect.
    if (!server->Connect(m_serverHost.c_str(), static_cast<UINT>(m_serverPort)))
        FailServer(server->IsDestinationRefused() ? WSAEACCES : WSAGetLastError());
}

void CFTPClientSocket::OnServerConnect(int error) {
    if (m_state != State::connecting) return;
    if (error != 0) {
        FailServer(error);
        return;
    }
    m_state = State::connected;
    // Lines that came during the connect are handled before reading resumes, so commands keep
    // their order.
    HandleLines();
    ResumeReading();
}

// Goes back to login instead of ending the connection: m_serverHost and the login flags stay, so
// the client can try again with another line. The pending line is dropped so that it cannot reach
// the next server.
void CFTPClientSocket::FailServer(int error) {
    m_state = State::login;
    m_forServer.clear();
    std::string text = "553 Unable to connect.  " + GetErrorText(error, FALSE) + "\r\n";
    Answer(text);
    LogText(text);
    ResumeReading();
}

void CFTPClientSocket::CommandLine(const std::string& line) {
    if (!m_statusShown) {
        m_statusShown = true;
        m_connection->GetHeader().m_method = LoadProxyString(IDS_FTP_PROXY_METHOD);
        m_connection->UpdateActiveConnection();
    }
    auto& filter = static_cast<CFTPServerSocket*>(m_connection->GetServerSocket())->Filter();
    if (ftp::StartsWithWord(line, "pasv")) {
        // The channel must exist and the filter must be waiting before PASV goes out:
        // OnPassiveReply refuses the reply when m_data is null.
        NewDataChannel();
        filter.ExpectPassive();
        SendToServer(line + "\r\n");
    } else if (ftp::StartsWithWord(line, "port ")) {
        filter.ForgetPassive();
        PortLine(line);
    } else if (ftp::StartsWithWord(line, "epsv") || ftp::StartsWithWord(line, "eprt")) {
        // The extended forms would name ports the proxy does not relay; clients fall back to PASV and PORT.
        Answer(kNotImplemented);
    } else {
        SendToServer(line + "\r\n");
    }
}

void CFTPClientSocket::PortLine(const std::string& line) {
    std::optional<ftp::HostPort> target = ftp::ParsePortCommand(line);
    std::string clientAddress = GetPeerAddress();
    // A PORT to any other host would let the client use the proxy against it.
    if (!target || ftp::AddressOf(*target) != clientAddress) {
        // An earlier channel goes too, so a refused PORT leaves no old one in use.
        m_data.reset();
        Answer(ftp::kNotImplementedForParameter);
        return;
    }
    CProxyServerSocket* server = m_connection->GetServerSocket();
    // The server has to reach the listener, so it opens on the local address of the proxy's
    // connection to the server, not of the client's.
    std::string listenAddress = server->GetLocalAddress();
    int error = 0;
    UINT port = NewDataChannel().OpenActive(clientAddress, static_cast<UINT>(ftp::PortOf(*target)),
                                            listenAddress, server->GetPeerAddress(), error);
    if (port == 0) {
        std::string text = "553 Unable to connect.  " + GetErrorText(error, FALSE) + "\r\n";
        Answer(text);
        LogText(text);
        return;
    }
    // PORT writes the port as two byte values: 5001 is 19 * 256 + 137 and goes out as 19,137.
    SendToServer("PORT " + ftp::FormatHostPort(listenAddress, port) + "\r\n");
}

// The mirror of PortLine: the proxy connects to the server's data port and listens for the client
// on the address the client already reached. If either cannot be set up, the result is a refusal
// line instead of a 227.
std::string CFTPClientSocket::OnPassiveReply(const ftp::HostPort& server) {
    CProxyServerSocket* control = m_connection ? m_connection->GetServerSocket() : nullptr;
    if (!control || !m_data) return ftp::kNotImplementedForParameter;
    // The data port is the control connection's server's, whatever address the reply names.
    std::string listenAddress = GetLocalAddress();
    UINT port = m_data->OpenPassive(control->GetPeerAddress(), static_cast<UINT>(ftp::PortOf(server)),
                                    listenAddress, GetPeerAddress());
    if (port == 0) return ftp::kNotImplementedForParameter;
    return Format("227 Entering Passive Mode (%s)\r\n", ftp::FormatHostPort(listenAddress, port).c_str());
}

// Replacing m_data destroys the previous channel, which closes its listener and both sockets, so
// at most one is kept per client. TLS on the server's control connection is carried over to the
// data channel.
CFTPDataChannel& CFTPClientSocket::NewDataChannel() {
    m_data = std::make_unique<CFTPDataChannel>(*m_service, *m_connection);
    auto* control = static_cast<CFTPServerSocket*>(m_connection->GetServerSocket());
    if (control && control->UsesTls()) m_data->ProtectLike(*control);
    return *m_data;
}

void CFTPClientSocket::SendToServer(const std::string& line) {
    CProxyServerSocket* server = m_connection->GetServerSocket();
    if (server && server->IsOpen()) server->Send(line.data(), static_cast<int>(line.size()));
}

void CFTPClientSocket::Answer(const std::string& text) {
    Send(text.data(), static_cast<int>(text.size()));
}

void CFTPClientSocket::EndWith(const char* answer) {
    // The state changes first, so input that still arrives is ignored and HandleLines stops its
    // loop.
    m_state = State::ending;
    Answer(answer);
    ShutDownSendWhenDrained();
    // A client that does not close in turn is not waited for.
    m_connection->SetEndDeadline();
}
