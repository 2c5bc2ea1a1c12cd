/*
 * Carries one request to its origin and brings the answer back. Open connects, OnConnect sends the
 * request, and OnReceive then either lets ReadAnswer gather bytes for the transaction or, for a
 * raw relay or after RelayRest, moves them straight to the browser. A call into the transaction
 * can release or end this socket, which is why handlers look at the lifetime watch and at
 * m_transaction again afterwards. When the browser or the waiters fall behind, reading is stalled
 * and the connection stays open.
 */
#include "engine/http/WWWServerSocket.h"

#include <string_view>

#include "engine/http/HttpAnswerSink.h"
#include "engine/http/SocketRead.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWTexts.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/TrafficTotals.h"
#include "platform/Format.h"
#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"
#include "shared/records/ProxyStrings.h"

namespace {

constexpr size_t kReadBlock = 65536;

// Failures that another attempt may get past. WSAHOST_NOT_FOUND is not among them, so an unknown
// name is reported after the first attempt.
bool IsRetryable(int error) {
    return error == WSAENETUNREACH || error == WSAETIMEDOUT || error == WSAECONNREFUSED ||
           error == WSAEHOSTUNREACH;
}

}  // namespace

CWWWServerSocket::~CWWWServerSocket() {
    // After Release the pointer is null, and the transaction is not called from here.
    if (m_transaction) m_transaction->ForgetOrigin(*this);
}

void CWWWServerSocket::Open(IHttpAnswerSink& transaction) {
    m_transaction = &transaction;
    // Left set from an earlier answer, this would make OnReceive relay the new answer's header
    // unread.
    m_relaying = false;
    transaction.Request().retries = 0;
    ConnectTarget();
}

void CWWWServerSocket::Finish(bool drop) {
    if (drop)
        Abort(WSAECONNABORTED);
    else
        Close();
}

void CWWWServerSocket::ConnectTarget() {
    WWWRequest& request = m_transaction->Request();
    if (Connect(request.host.c_str(), request.port)) return;
    // Taken at once, because the calls below may overwrite the thread's last error.
    int error = WSAGetLastError();
    m_transaction->OnConnectFailedAtOnce();
    // Comes before the retries: a refused destination is answered with 403 and not tried again.
    if (IsDestinationRefused()) {
        m_transaction->AnswerWithPage(403, www::kOwnMachineText);
        return;
    }
    // The count starts at 0 in Open and is shared with OnConnectFailed. With kConnectRetries at 3
    // one request gets at most four attempts, however its failures divide between immediate ones
    // and those reported later. This also limits the recursion.
    if (IsRetryable(error) && request.retries < kConnectRetries) {
        ++request.retries;
        ConnectTarget();
        return;
    }
    m_transaction->AnswerWithError(
        Format(error == WSAHOST_NOT_FOUND ? www::kHostNotFoundFormat : www::kUnableToConnectFormat,
               request.host.c_str(), static_cast<int>(request.port)),
        error);
    // Should the failed connect have left no error code, Abort still gets one that is not zero.
    Abort(error ? error : WSAENOTCONN);
}

void CWWWServerSocket::OnConnect(int error) {
    if (!m_transaction) return;
    if (error != 0) {
        OnConnectFailed(error);
        return;
    }
    if (!m_connection) return;
    auto alive = m_lifetime.Watch();
    // The socket core readies the new connection's sending here; the browser side's bytes wait
    // until the request has gone before them.
    CProxyServerSocket::OnConnect(0);
    if (!*alive || !m_transaction) return;
    bool directTunnel = m_transaction->Request().IsDirectTunnel();
    // A direct CONNECT was meant for this proxy, so nothing of it goes to the origin; the browser
    // is told instead that the tunnel stands. A CONNECT through an upstream proxy is not direct
    // and is sent like other requests.
    if (!directTunnel) {
        SendRequest();
        if (!*alive || !m_transaction) return;
    }
    m_transaction->OnOriginConnected();
    if (directTunnel) OpenTunnel();
}

void CWWWServerSocket::SendRequest() {
    WWWRequest& request = m_transaction->Request();
    Send(request.text.data(), static_cast<int>(request.text.size()));
    if (!request.body.empty()) Send(request.body.data(), static_cast<int>(request.body.size()));
    // These were only the body's first bytes; later ones come through SendRequestBytes or
    // RelayFromBrowser. Connect retries happen before this point, so they still find the body in
    // place.
    request.body.clear();
}

void CWWWServerSocket::OpenTunnel() {
    if (m_transaction) m_transaction->OpenTunnel();
}

void CWWWServerSocket::SendRequestBytes(std::string_view bytes) {
    Send(bytes.data(), static_cast<int>(bytes.size()));
}

bool CWWWServerSocket::RelayFromBrowser(CProxySocket& socket) {
    // False tells the caller that no bytes were moved.
    if (!IsOpen() || !m_transaction) return false;
    socket.RelayTo(*this);
    return true;
}

bool CWWWServerSocket::IsHeldForWaiters(DWORD& since) const {
    since = m_heldSince;
    // The flag changes only in ReadAnswer and can outlast the hold, hence the question whether
    // answer bytes are still wanted. The time in since means something only when the result is
    // true.
    return m_heldForWaiters && m_transaction && m_transaction->WantsAnswerBytes();
}

std::string CWWWServerSocket::LoggedHost() const {
    if (m_transaction && !m_transaction->Request().requestedHost.empty())
        return CLogFile::LogSafeText(m_transaction->Request().requestedHost);
    return CProxyServerSocket::LoggedHost();
}

void CWWWServerSocket::OnConnectFailed(int error) {
    WWWRequest& request = m_transaction->Request();
    // Draws on the same count as ConnectTarget: after two immediate failures, one retry is left
    // here.
    if (IsRetryable(error) && request.retries < kConnectRetries) {
        ++request.retries;
        // Every attempt is logged as the last one is.
        if (m_service && m_connection) {
            std::string text = Format("%d\t%s\t%d\t%s", error, LoadProxyString(IDS_NOT_AVAILABLE).c_str(),
                                      static_cast<int>(request.port), LoggedHost().c_str());
            m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServerConnect,
                                text);
        }
        ConnectTarget();
        return;
    }
    // Kept for the comparison below: if the final failure handling released or replaced the
    // transaction, the page must not go to another one.
    IHttpAnswerSink* transaction = m_transaction;
    std::string format =
        error == WSAHOST_NOT_FOUND ? www::kHostNotFoundFormat : LoadProxyString(IDS_UNABLE_TO_CONNECT_SERVER);
    // Built before the final handling, since the request belongs to the transaction and may be
    // gone afterwards.
    std::string text = Format(format.c_str(), request.host.c_str(), static_cast<int>(request.port));
    auto alive = m_lifetime.Watch();
    // Logs the attempt, reports the failure to the host and closes this side; the retries above
    // were the request's only ones.
    OnConnectFailedFinally(error);
    if (!*alive || !m_connection || m_transaction != transaction) return;
    transaction->LogText(text);
    transaction->AnswerWithPage(503, text);
}

void CWWWServerSocket::OnReceive(int error) {
    // Without a transaction nothing more is wanted.
    bool browserGone = m_transaction && !m_transaction->IsBrowserOpen() && !m_transaction->ReadsForOthers();
    // An answer whose browser has left is still read while others share it. Otherwise reading
    // stalls, and the transaction is told only when the lost browser is the cause.
    if (browserGone || !m_transaction || !m_transaction->IsRunning() || m_transaction->IsServingStored()) {
        StallReading();
        if (browserGone) m_transaction->OnAnswerUnwanted();
        return;
    }
    if (m_transaction->IsRawRelay() || m_relaying) {
        auto alive = m_lifetime.Watch();
        m_transaction->RelayToBrowser(*this);
        // An origin that keeps its connection open after the whole body has still answered.
        if (*alive && m_transaction && m_relaying) m_transaction->OnRelayPaused();
        return;
    }
    ReadAnswer();
}

// Reads until the transaction wants no more, a consumer falls behind, the stream ends or fails, or
// the socket has nothing ready. The loop condition is checked anew on each pass because
// OnAnswerBytes can change all of it.
void CWWWServerSocket::ReadAnswer() {
    auto alive = m_lifetime.Watch();
    while (*alive && m_transaction && m_transaction->WantsAnswerBytes()) {
        // The browser, or the waiters sharing the answer, take what came first.
        bool browserBusy = m_transaction->IsBrowserBusy();
        if (browserBusy || m_transaction->HoldsBackAnswer()) {
            // A busy browser takes precedence: the hold is put down to the waiters only when the
            // browser itself could take more. IsHeldForWaiters reports this together with the
            // start time.
            m_heldForWaiters = !browserBusy;
            m_heldSince = GetTickCount();
            StallReading();
            return;
        }
        m_heldForWaiters = false;
        int error = 0;
        ReadResult result = ReadSome(*this, m_transaction->Request().answer, kReadBlock, error);
        if (result == ReadResult::error) {
            Abort(error);
            return;
        }
        if (result == ReadResult::end) {
            OnEndOfStream();
            return;
        }
        if (result == ReadResult::wouldBlock) return;
        m_transaction->OnAnswerBytes();
        if (m_relaying && *alive) {
            // OnAnswerBytes led to RelayRest, so the rest goes by the relay branch at once,
            // without waiting for another event.
            OnReceive(0);
            return;
        }
        // A scanned piece is a turn's work: a read that left data brings the next FD_READ through
        // the thread's queue, after the other connections' events.
        if (*alive && m_transaction && m_transaction->ScansBody()) return;
    }
}

void CWWWServerSocket::OnEndOfStream() {
    // In a raw relay the end is the base class's matter. For a parsed answer the transaction
    // decides what it means, as a body without a known length ends with the close.
    if (m_transaction && m_transaction->IsRawRelay()) {
        CProxySocket::OnEndOfStream();
        return;
    }
    if (m_transaction) m_transaction->OnAnswerEnd();
}

void CWWWServerSocket::OnBytesReceived(int count) {
    // Only relayed bytes are reported here; those gathered by ReadAnswer reach the transaction
    // through OnAnswerBytes.
    if (m_transaction && m_relaying) m_transaction->OnBodyRelayed(count);
    if (m_connection) m_connection->AddBytesFromServer(static_cast<uint32_t>(count));
    // Looked up after the call above, which may have released the transaction; without one the
    // bytes count as neither prefetch nor tunnel.
    const WWWRequest* request = m_transaction ? &m_transaction->Request() : nullptr;
    m_service->Context().accounting.Traffic().CountBytesOut(
        static_cast<uint32_t>(count), request && request->prefetch, request && request->IsTunnel(), false);
}

void CWWWServerSocket::BookSent(int count) {
    if (m_connection) m_connection->AddBytesToServer(static_cast<uint32_t>(count));
    const WWWRequest* request = m_transaction ? &m_transaction->Request() : nullptr;
    m_service->Context().accounting.Traffic().CountBytesIn(static_cast<uint32_t>(count),
                                                           request && request->prefetch && count != 0,
                                                           request && request->IsTunnel(), false);
}

bool CWWWServerSocket::NeedsDial() const {
    const ServiceContext& engine = m_service->Context();
    // With no running transaction there is no request to judge by, so only the state of the link
    // counts.
    if (!m_transaction || !m_transaction->IsRunning()) return !engine.link.IsConnected();
    const CHttpHeader& request = m_transaction->Request().header;
    // The order matters: a scheduled prefetch may carry both depth headers and must be recognised
    // first. It answers true even while the link is up, whereas a browser's prefetch, with a depth
    // alone, never asks for a dial.
    if (request.m_precacheMaxDepth.present) return true;
    if (request.m_precacheDepth.present) return false;
    return m_service->Proxy().m_usesInternetLink && !engine.settings.GetHttpSettings().dialSchedulerOnly &&
           !engine.link.IsConnected();
}
