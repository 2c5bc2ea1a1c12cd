/*
 * Takes one request through a non-blocking connection to the proxy. Start binds the socket, enters
 * its own address among the peers and connects; OnConnected sends the request, OnReceive feeds the
 * answer to m_answer, and Finish reports the status and queues a redirect as new work. m_done
 * marks the end: the network callbacks return at once when it is set, so an event that arrives
 * late changes nothing. Disconnect undoes the peer entry and the socket, and may be called
 * repeatedly.
 */
#include "engine/prefetch/PrefetchSocket.h"

#include <atomic>

#include "engine/http/PrefetchPeers.h"
#include "engine/prefetch/HttpPrefetchHtml.h"
#include "engine/prefetch/PrefetchContext.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "platform/Format.h"

namespace {

// Counted by constructor and destructor, atomically because sockets live on the threads of several
// workers.
std::atomic<int64_t> g_sockets{0};

// The scheduled task's texts of the statuses it knows by name.
const char* StatusText(int32_t status) {
    switch (status) {
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return nullptr;
    }
}

std::string HostOfUrl(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of(":/", start);
    return ToLower(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

// m_host is made from m_url, not from `url`, which has been moved from by then. This relies on
// m_url being declared before m_host.
CPrefetchSocket::CPrefetchSocket(CHttpPrefetchHtml& worker, const PrefetchPage& page, std::string url,
                                 std::string request, int32_t depth, int redirects)
    : m_worker(worker),
      m_page(page),
      m_url(std::move(url)),
      m_request(std::move(request)),
      m_host(HostOfUrl(m_url)),
      m_depth(depth),
      m_redirects(redirects) {
    ++g_sockets;
}

// Uses the worker and its pool, so both must outlive the socket. Until the URL is unmarked,
// MarkUrl refuses it.
CPrefetchSocket::~CPrefetchSocket() {
    Disconnect();
    m_worker.Pool().UnmarkUrl(m_url);
    --g_sockets;
}

int64_t CPrefetchSocket::Count() {
    return g_sockets.load();
}

bool CPrefetchSocket::Start(const std::string& address, UINT port) {
    // Bound to the proxy's address, this end is known before the connect: the proxy tells it from
    // a browser's from the accept on, and judges it as the machine it works for.
    if (!Create(0, SOCK_STREAM, FD_ALL_EVENTS, address.c_str())) {
        Report(Format("Unable to create scheduler socket, error: %d", WSAGetLastError()), 0);
        return false;
    }
    // Unknown, it would pass for a program of this machine.
    if (!GetSockName(m_peerAddress, m_peerPort)) {
        // Port 0 tells Disconnect that no peer entry was made.
        m_peerPort = 0;
        Report(Format("Unable to create scheduler socket, error: %d", WSAGetLastError()), 0);
        m_done = true;
        return false;
    }
    // Must come before Connect, since the proxy may accept the connection before Connect even
    // returns.
    m_worker.Context().Peers().Add(
        m_peerAddress, m_peerPort,
        m_page.scheduled ? PrefetchPeerKind::scheduler : PrefetchPeerKind::browser);
    if (Connect(address.c_str(), port)) {
        OnConnected();
        // Sending may have failed already, in which case m_done is set and the start counts as
        // failed.
        return !m_done;
    }
    int error = WSAGetLastError();
    // The usual outcome for a non-blocking socket: the connect is under way and OnConnect
    // continues from here.
    if (error == WSAEWOULDBLOCK) return true;
    Report(Format("Unable to connect scheduler socket, error: %d", error), error);
    m_done = true;
    return false;
}

void CPrefetchSocket::Abandon() {
    m_done = true;
    Disconnect();
}

void CPrefetchSocket::OnConnect(int error) {
    if (m_done) return;
    if (error != 0) {
        Report(Format("Socket connect error %d.", error), error);
        m_done = true;
        return Disconnect();
    }
    OnConnected();
}

void CPrefetchSocket::OnConnected() {
    int sent = Send(m_request.data(), static_cast<int>(m_request.size()));
    // The request has to go out in a single Send. Nothing keeps a remainder for later, so a
    // partial send ends the request as a failure.
    if (sent != static_cast<int>(m_request.size())) {
        Report(Format("Unable to send request to server \"%s\".", m_host.c_str()), 500);
        m_done = true;
        return Disconnect();
    }
    Report(Format("Sent request to server \"%s\".", m_host.c_str()), 0);
}

void CPrefetchSocket::OnReceive(int error) {
    if (m_done) return;
    char buffer[16384];
    // Reads until the socket has nothing more for now. A count of 0 is the peer's orderly close;
    // "would block" means waiting for the next event, unless this event itself came with an error,
    // which ends the answer like a close.
    for (;;) {
        int count = Receive(buffer, sizeof buffer);
        if (count == 0) return OnClose(0);
        if (count < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK && error == 0) return;
            return OnClose(0);
        }
        if (!m_answer.Feed(std::string_view(buffer, static_cast<size_t>(count)))) return Finish();
    }
}

// The answer decides whether the close completes it; Finish runs either way.
void CPrefetchSocket::OnClose(int) {
    if (m_done) return;
    m_answer.OnClose();
    Finish();
}

void CPrefetchSocket::Finish() {
    m_done = true;
    Disconnect();
    // Without a readable header there is no status to report and no redirect to follow.
    if (!m_answer.HeaderDone()) return;
    ReportStatus();
    int32_t status = m_answer.Status();
    if (status != 301 && status != 302) return;
    std::string target = AbsoluteLocation(m_answer.Location(), m_url);
    if (target.empty()) return;
    // Work for a browser stays on its site; a loop of redirects ends.
    if (m_page.task == 0 && HostOfUrl(target) != m_host) return;
    // A redirect is queued with one more than the count that led here, so a chain stops after
    // kMaxRedirects hops.
    if (m_redirects + 1 > CPrefetchThreadPool::kMaxRedirects) return;
    m_worker.Pool().QueueRedirect(m_page, target, m_depth, m_redirects + 1);
}

void CPrefetchSocket::ReportStatus() {
    int32_t status = m_answer.Status();
    if (status == 301 || status == 302) {
        bool permanent = status == 301;
        // A permanent move names its target only when the task's flag is 0, a temporary one always
        // does. The short text follows in both cases.
        if (!permanent || m_page.taskFlag == 0)
            Report(Format(permanent ? "Moved permanently to \"%s\"." : "Moved temporarily to \"%s\".",
                          m_answer.Location().c_str()),
                   status);
        Report(permanent ? "Moved Permanently" : "Moved Temporarily", status);
    } else if (status == 200) {
        Report("Received scheduled information from server.", 200);
    } else if (status == 304) {
        Report("The requested file has not been modified.", 304);
    } else if (const char* text = StatusText(status)) {
        Report(text, status);
    } else {
        Report(Format("Received server error %d.", status), status);
    }
}

// Work without a task has nobody to tell, so callers need not check for one.
void CPrefetchSocket::Report(const std::string& text, int32_t code) {
    if (m_page.task != 0) m_worker.Context().ReportTask(m_page.task, text, code);
}

void CPrefetchSocket::Disconnect() {
    // The entry goes before the socket closes: afterwards the system may give the port to another
    // program, which would then be taken for a prefetch.
    if (m_peerPort != 0) m_worker.Context().Peers().Remove(m_peerAddress, m_peerPort);
    m_peerPort = 0;
    if (m_hSocket != INVALID_SOCKET) Close();
}
