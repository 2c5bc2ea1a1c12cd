/*
 * Speaks POP3 to the mail program until a USER line names the server, then becomes a plain relay.
 * OnReceiveData cuts the bytes into lines, HandleLine answers or acts on them, and StartServer
 * begins the connect and moves the state from commands to connecting. The server socket reports
 * back through OnServerConnected, which moves the state on to relaying. QUIT, an overlong line or
 * a failed connect leads to the ending state, in which further input is dropped.
 */
#include "engine/mail/POP3ClientSocket.h"

#include "engine/rules/EngineStrings.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketErrors.h"

namespace {
constexpr const char* kUnknownCommand = "-ERR unknown POP command!\r\n";
constexpr const char* kLineTooLong = "-ERR line too long\r\n";
}  // namespace

void CPOP3ClientSocket::OnConnect(int error) {
    if (!Admit(error, TRUE)) return;
    // The proxy has to greet first: a POP3 client waits for a greeting before it sends the USER
    // line, and no server is known until then.
    Answer(Format("+OK %s %s %s\r\n", GetLocalAddress().c_str(), LoadString(IDS_APP_NAME).c_str(),
                  EngineFileVersion()));
}

void CPOP3ClientSocket::Answer(const std::string& text) {
    Send(text.data(), static_cast<int>(text.size()));
}

void CPOP3ClientSocket::OnReceive(int error) {
    // Once relaying, the bytes no longer pass through OnReceiveData and its line gatherer.
    if (m_state == State::relaying)
        RelayToPeer();
    else
        CProxyClientSocket::OnReceive(error);
}

BOOL CPOP3ClientSocket::WantsMoreData() {
    // While the server side connects, the client's further bytes wait in the kernel.
    return WantsMoreDataUnless(m_state == State::connecting);
}

void CPOP3ClientSocket::OnReceiveData(char* data, int length) {
    std::string_view rest(data, static_cast<size_t>(length));
    // One read can hold several commands. With "CAPA", "USER anna#host" and "PASS x" in one read,
    // CAPA gets an -ERR, USER starts the connect, and the PASS line goes unparsed to the server
    // socket.
    while (!rest.empty()) {
        if (m_state == State::ending) return;
        if (m_state != State::commands) {
            // What followed the USER line goes to the server after it.
            if (m_connection) m_connection->SendToServer(rest.data(), static_cast<int>(rest.size()));
            return;
        }
        size_t used = 0;
        // Feed takes at least one byte of a non-empty input, so the loop comes to an end.
        pop3::CLineGatherer::Result result = m_line.Feed(rest, used);
        rest.remove_prefix(used);
        if (result == pop3::CLineGatherer::Result::tooLong) {
            LogText(kLineTooLong);
            EndWith(kLineTooLong);
            return;
        }
        if (result == pop3::CLineGatherer::Result::line) HandleLine(m_line.Line());
    }
}

void CPOP3ClientSocket::HandleLine(const std::string& line) {
    if (!m_connection || !m_connection->GetServerSocket()) {
        Answer(Format("-Unable to create server socket to %s.\r\n", GetLocalAddress().c_str()));
        return;
    }
    // The match includes the space after the word, so a bare "USER" falls through to the unknown
    // command answer.
    if (pop3::IsUserCommand(line)) {
        StartServer(line);
        return;
    }
    // No server is connected in this state, so the proxy itself has to answer QUIT.
    if (pop3::IsQuitCommand(line)) {
        EndWith("+OK\r\n");
        return;
    }
    // Mail programs ask CAPA and the like first and carry on after an -ERR.
    Answer(kUnknownCommand);
    LogText(kUnknownCommand);
}

// Needs a connection with a server socket; HandleLine has checked both.
void CPOP3ClientSocket::StartServer(const std::string& line) {
    // The cast relies on RegisterMailServices, which registers this service for CPOP3Proxy
    // records.
    auto& proxy = static_cast<CPOP3Proxy&>(m_service->Proxy());
    pop3::UserTarget target = pop3::SplitUserLine(line, proxy.m_separator, proxy.m_useDefaultServer != 0,
                                                  proxy.m_remoteHost, proxy.m_remotePort);
    CProxyServerSocket* server = m_connection->GetServerSocket();
    // An empty host means that the line named no server and no default applies; it is handled like
    // a failed connect.
    if (target.host.empty() || !server->Connect(target.host.c_str(), static_cast<UINT>(target.port))) {
        LogError(IDS_UNABLE_TO_CONNECT);
        m_state = State::ending;
        Abort(WSAECONNREFUSED);
        return;
    }
    OpenRecord(LoadProxyString(IDS_POP3_SCHEME), LoadProxyString(IDS_POP3_PROXY_METHOD),
               Format("%s:%d", target.host.c_str(), target.port));
    // Must be set before OnServerConnected can have any effect, since that method ignores calls in
    // other states.
    m_state = State::connecting;
    // Goes out once the connect is done.
    m_connection->SendToServer(target.userLine.data(), static_cast<int>(target.userLine.size()));
    // If the connect has already finished, its report may have come while the state was still
    // commands and been ignored, so the switch is made here.
    if (server->IsConnected()) OnServerConnected();
}

void CPOP3ClientSocket::OnServerConnected() {
    if (m_state != State::connecting) return;
    m_state = State::relaying;
    // WantsMoreData held reading back while connecting, so it has to be started again.
    ResumeReading();
}

void CPOP3ClientSocket::EndWith(const char* answer) {
    // Set first, so that the loop in OnReceiveData drops whatever follows in the same read.
    m_state = State::ending;
    Answer(answer);
    // Sending is shut down only after the queue has drained, or the answer could be lost.
    ShutDownSendWhenDrained();
    // A client that does not close in turn is not waited for.
    if (m_connection) m_connection->SetEndDeadline();
}
