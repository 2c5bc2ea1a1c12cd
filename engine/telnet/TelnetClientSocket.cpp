/*
 * Runs the user's side of a Telnet session as a small state machine. At the prompt, received bytes
 * pass through the line editor until a line ends; that line is an exit word, empty, or a host with
 * an optional port for the server side to connect to. The server side reports the outcome through
 * OnServerConnected or ConnectFailed, which lead to relaying or back to the prompt. Once relaying,
 * input bypasses the editor.
 */
#include "engine/telnet/TelnetClientSocket.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/Format.h"
#include "shared/records/ProxyStrings.h"
#include "shared/records/TelnetProxy.h"
#include "shared/socketcore/SocketErrors.h"

namespace {

constexpr int kTelnetPort = 23;

// The whole line must match, in any case: "QUIT" ends the session, while "quit now" is taken as a
// host.
bool IsExitWord(std::string line) {
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 6> kWords = {"quit", "bye", "exit", "logout", "logoff", "lo"};
    return std::find(kWords.begin(), kWords.end(), line) != kWords.end();
}

// The last ':' splits off the port; 0, junk or none gives the Telnet port.
void SplitHostPort(const std::string& line, std::string& host, int& port) {
    size_t colon = line.rfind(':');
    // Without a colon, the count is npos and the whole line becomes the host.
    host = line.substr(0, colon);
    port = kTelnetPort;
    if (colon == std::string::npos) return;
    int value = 0;
    const char* first = line.data() + colon + 1;
    auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
    // "host:8080" gives 8080; "host:70000" parses but is out of range, so the port stays 23.
    if (error == std::errc() && value > 0 && value <= 65535) port = value;
}

}  // namespace

std::string CTelnetClientSocket::Prompt() const {
    return static_cast<CTelnetProxy&>(m_service->Proxy()).m_prompt;
}

void CTelnetClientSocket::SendText(const std::string& text) {
    Send(text.data(), static_cast<int>(text.size()));
}

void CTelnetClientSocket::OnConnect(int error) {
    if (!Admit(error, TRUE)) return;
    std::string prompt = Prompt();
    SendText(Format(LoadProxyString(IDS_TELNET_HELP).c_str(), prompt.c_str()) + prompt);
    OpenRecord(LoadProxyString(IDS_TELNET_SCHEME), LoadProxyString(IDS_TELNET_PROXY_METHOD),
               LoadProxyString(IDS_TELNET_NOT_CONNECTED));
}

void CTelnetClientSocket::OnReceive(int error) {
    if (m_state == State::relaying)
        RelayToPeer();
    else
        CProxyClientSocket::OnReceive(error);
}

BOOL CTelnetClientSocket::WantsMoreData() {
    // While the server side connects, what is typed waits in the kernel for the server.
    return WantsMoreDataUnless(m_state == State::connecting);
}

void CTelnetClientSocket::OnReceiveData(char* data, int length) {
    std::string_view rest(data, static_cast<size_t>(length));
    while (!rest.empty()) {
        // HandleLine can change the state, so it is checked again for what is left: bytes after an
        // exit word are dropped, bytes after a host line go to the server side.
        if (m_state == State::ending) return;
        if (m_state != State::prompt) {
            rest.remove_prefix(m_editor.EndOfLine(rest));
            // Typed ahead while the server side connects, it goes out once connected.
            if (m_connection && !rest.empty())
                m_connection->SendToServer(rest.data(), static_cast<int>(rest.size()));
            return;
        }
        size_t used = 0;
        std::string echo;
        bool ended = m_editor.Feed(rest, used, echo);
        rest.remove_prefix(used);
        if (!echo.empty()) SendText(echo);
        if (!ended) continue;
        std::string line = m_editor.Line();
        // Cleared before the line is handled, because a connect that fails at once can feed
        // typed-ahead bytes back through OnReceiveData into this same editor.
        m_editor.ClearLine();
        HandleLine(line);
    }
}

void CTelnetClientSocket::HandleLine(const std::string& line) {
    if (IsExitWord(line)) {
        m_state = State::ending;
        SendText("\r\n");
        ShutDownSendWhenDrained();
        if (m_connection) m_connection->SetEndDeadline();
        return;
    }
    if (line.empty()) {
        SendText("\r\n" + Prompt());
        return;
    }
    SendText(Format(LoadProxyString(IDS_TELNET_CONNECTING_TO).c_str(), line.c_str()));
    std::string host;
    int port = kTelnetPort;
    SplitHostPort(line, host, port);
    CProxyServerSocket* server = m_connection ? m_connection->GetServerSocket() : nullptr;
    if (!server || !server->Connect(host.c_str(), static_cast<UINT>(port))) {
        ConnectFailed();
        return;
    }
    if (!m_connection) return;
    m_state = State::connecting;
    // A report that came from within Connect() was ignored, as the state was not yet connecting,
    // so a connect already complete is reported here.
    if (server->IsConnected()) {
        OnServerConnected(host);
        return;
    }
    m_connection->GetHeader().m_host = {
        1, Format(LoadProxyString(IDS_TELNET_CONNECTING_RECORD).c_str(), line.c_str())};
    m_connection->UpdateActiveConnection();
}

void CTelnetClientSocket::OnServerConnected(const std::string& host) {
    // Acts only while connecting, so a repeated report changes nothing.
    if (m_state != State::connecting || !m_connection) return;
    m_state = State::relaying;
    m_connection->GetHeader().m_host = {1, host};
    m_connection->UpdateActiveConnection();
    SendText(Format(LoadProxyString(IDS_TELNET_CONNECTED_TO).c_str(), host.c_str()));
    // WantsMoreData held reading back during the connect; bytes waiting in the kernel are to be
    // picked up now.
    ResumeReading();
}

void CTelnetClientSocket::ConnectFailed() {
    if (!m_connection) return;
    m_state = State::prompt;
    // Typed while it connected: back to the prompt, as if the connect had failed at once.
    CProxyServerSocket* failed = m_connection->GetServerSocket();
    // Must be taken before RenewServerSocket replaces the side that holds it.
    std::string typedAhead = failed ? failed->TakeHeld() : std::string();
    SendText(LoadProxyString(IDS_TELNET_CONNECT_FAILED));
    LogError(IDS_UNABLE_TO_CONNECT);
    // The failed side would end the connection: the user stays, with a server side to try again.
    m_connection->RenewServerSocket();
    m_connection->m_endDeadline = 0;
    SendText(Prompt());
    // The state is prompt again and the prompt is already sent, so these bytes are edited and
    // echoed after it; a complete host line among them starts another connect.
    if (!typedAhead.empty()) OnReceiveData(typedAhead.data(), static_cast<int>(typedAhead.size()));
    ResumeReading();
}
