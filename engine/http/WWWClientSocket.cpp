/*
 * Reads what the browser sends and decides, from the state of the connection, where each byte
 * goes. OnReceive picks one of five paths: dropping input while closing, raw relay, request body,
 * holding back a pipelined request, or gathering a header. ServePending passes a complete header
 * to the connection and clears m_idle, and ReadNextRequest sets it again once the answer is out.
 * m_pending carries bytes read past one request over to the next, while m_bodyLeft bounds the body
 * reads.
 */
#include "engine/http/WWWClientSocket.h"

#include <algorithm>

#include "engine/http/HttpTransaction.h"
#include "engine/http/SocketRead.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWTexts.h"
#include "shared/records/HttpHeaderText.h"

namespace {
constexpr size_t kReadBlock = 65536;
}  // namespace

CWWWProxyConnection* CWWWClientSocket::Connection() const {
    return static_cast<CWWWProxyConnection*>(m_connection);
}

void CWWWClientSocket::OnConnect(int error) {
    if (error != 0) {
        Abort(error);
        return;
    }
    std::string address;
    UINT port = 0;
    CWWWProxyConnection* connection = Connection();
    // The kind is looked up by peer address and port at connect time, before any request is read,
    // since OnRequestData later uses it to decide which header lines to keep.
    if (connection && connection->Service() && GetPeerName(address, port))
        m_prefetchKind = connection->Service()->PrefetchPeers().KindOf(address, port);
    // A client without a login is let in: its requests get the login page.
    if (!CheckAccess(FALSE)) Abort(WSAECONNREFUSED);
}

void CWWWClientSocket::OnReceive(int error) {
    CWWWProxyConnection* connection = Connection();
    if (!connection || !IsOpen()) return;
    if (m_closing) {
        DropInput();
        return;
    }
    CHttpTransaction* transaction = connection->Transaction();
    // This test comes before the one on m_idle: a tunnel's request still counts as in progress, so
    // its bytes would otherwise be held back like a pipelined request.
    if (transaction && transaction->RelaysRaw()) {
        if (!transaction->RelayFromBrowser(*this)) StallReading();
        return;
    }
    if (m_bodyLeft > 0) {
        if (m_bodyHere)
            TakeBody();
        else
            ForwardBody();
        return;
    }
    // A pipelined request waits in the kernel until the answer before it has gone.
    if (!m_idle) {
        StallReading();
        return;
    }
    ReadHeader();
}

void CWWWClientSocket::ReadHeader() {
    // Serving a request can destroy this socket, so after ServePending no member may be read until
    // the watch says it still exists.
    auto alive = m_lifetime.Watch();
    for (;;) {
        int error = 0;
        ReadResult result = ReadSome(*this, m_pending, kReadBlock, error);
        if (result == ReadResult::error) {
            Abort(error);
            return;
        }
        if (result == ReadResult::end) {
            m_ended = true;
            break;
        }
        // Reading stops as soon as a header is complete or the buffer passes the limit, so a
        // browser that keeps sending cannot grow m_pending without bound. One read may overshoot
        // the limit by up to kReadBlock.
        if (result == ReadResult::wouldBlock || m_pending.size() > kMaxHeaderBytes ||
            http::FindHeaderEnd(m_pending) >= 0)
            break;
    }
    ServePending();
    if (*alive && m_ended && m_idle && m_connection) m_connection->RequestClose();
}

void CWWWClientSocket::ServePending() {
    CWWWProxyConnection* connection = Connection();
    if (!connection || !m_idle || m_closing) return;
    // Blank lines between requests are allowed and skipped.
    size_t start = m_pending.find_first_not_of("\r\n");
    m_pending.erase(0, start == std::string::npos ? m_pending.size() : start);
    int32_t end = http::FindHeaderEnd(m_pending);
    // An incomplete header of up to 65536 bytes waits for more input. Beyond that, or when the
    // header's end lies past the limit, the request gets the 431 page and the buffer is discarded.
    if (end < 0 && m_pending.size() <= kMaxHeaderBytes) return;
    m_idle = false;
    if (end < 0 || static_cast<size_t>(end) > kMaxHeaderBytes) {
        m_pending.clear();
        connection->SendPage(431, www::kHeaderTooLargeText);
        return;
    }
    int taken = connection->OnRequestData(m_pending.data(), static_cast<int>(m_pending.size()));
    if (taken < 0) {
        m_pending.clear();
        Abort(WSAECONNABORTED);
        return;
    }
    // What was not taken is the start of a pipelined request. With 450 bytes buffered, a 300-byte
    // header and a 100-byte body, 400 are taken and 50 stay for ReadNextRequest.
    m_pending.erase(0, static_cast<size_t>(taken));
}

void CWWWClientSocket::ForwardBody() {
    CWWWProxyConnection* connection = Connection();
    CHttpTransaction* transaction = connection ? connection->Transaction() : nullptr;
    // Until the request has gone and the origin has taken what it was given, the body waits.
    if (!transaction || !transaction->TakesRequestBytes()) {
        StallReading();
        return;
    }
    std::string chunk;
    while (m_bodyLeft > 0) {
        if (!ReadBodyPiece(chunk)) return;
        transaction->ForwardRequestBytes(chunk);
        if (!transaction->TakesRequestBytes()) {
            StallReading();
            return;
        }
    }
}

bool CWWWClientSocket::ReadBodyPiece(std::string& chunk) {
    chunk.clear();
    int error = 0;
    // The read is capped at the body's remainder, so bytes of a following request never end up in
    // the body. With 100000 bytes left, at most 65536 are asked for first, and 34464 once those
    // have come.
    ReadResult result =
        ReadSome(*this, chunk, static_cast<size_t>(std::min<int64_t>(m_bodyLeft, kReadBlock)), error);
    if (result == ReadResult::error) Abort(error);
    if (result == ReadResult::end) m_ended = true;
    if (result != ReadResult::data) return false;
    m_bodyLeft -= static_cast<int64_t>(chunk.size());
    return true;
}

void CWWWClientSocket::ReadBodyHere() {
    m_bodyHere = true;
    ResumeReading();
}

void CWWWClientSocket::TakeBody() {
    auto alive = m_lifetime.Watch();
    std::string chunk;
    while (m_bodyLeft > 0 && *alive) {
        if (!ReadBodyPiece(chunk)) return;
        // The flag is dropped before the last piece is handed on, because that call may finish the
        // request.
        if (m_bodyLeft == 0) m_bodyHere = false;
        if (CWWWProxyConnection* connection = Connection()) connection->OnRequestBody(chunk);
    }
}

// Reads and discards until the socket would block, then waits for the next OnReceive. Only the
// browser's end or an error asks the connection to close.
void CWWWClientSocket::DropInput() {
    std::string dropped;
    for (;;) {
        dropped.clear();
        int error = 0;
        ReadResult result = ReadSome(*this, dropped, kReadBlock, error);
        if (result == ReadResult::data) continue;
        if (result == ReadResult::end || result == ReadResult::error) {
            m_ended = true;
            if (m_connection) m_connection->RequestClose();
        }
        return;
    }
}

void CWWWClientSocket::OnSend(int error) {
    CProxySocket::OnSend(error);
    CWWWProxyConnection* connection = Connection();
    if (error == 0 && connection && IsOpen() && !HasPendingSend()) connection->OnClientDrained();
}

void CWWWClientSocket::ReadNextRequest() {
    // The state is reset first, since ServePending does nothing unless m_idle is set. If a
    // buffered request was served, m_idle is false again and the method stops there. Otherwise it
    // closes after an ended stream or resumes reading.
    m_idle = true;
    m_bodyLeft = 0;
    m_bodyHere = false;
    auto alive = m_lifetime.Watch();
    ServePending();
    if (!*alive || !m_idle) return;
    if (m_ended) {
        if (m_connection) m_connection->RequestClose();
        return;
    }
    ResumeReading();
}

std::string CWWWClientSocket::TakePending() {
    std::string pending;
    pending.swap(m_pending);
    return pending;
}

void CWWWClientSocket::BeginClosing() {
    if (m_closing) return;
    // Set before reading resumes, so that OnReceive sends further input to DropInput instead of
    // treating it as a request. A second call returns at once.
    m_closing = true;
    m_pending.clear();
    ShutDownSendWhenDrained();
    if (!m_connection) return;
    m_connection->SetEndDeadline();
    if (m_ended)
        m_connection->RequestClose();
    else
        ResumeReading();
}

void CWWWClientSocket::OnEndOfStream() {
    CWWWProxyConnection* connection = Connection();
    CHttpTransaction* transaction = connection ? connection->Transaction() : nullptr;
    // In a raw relay the base class handles the end of the stream, and m_ended stays untouched.
    if (transaction && transaction->RelaysRaw()) {
        CProxySocket::OnEndOfStream();
        return;
    }
    m_ended = true;
    // Between requests, or once the last answer went, the connection ends; during a request it
    // ends after the answer.
    if (connection && (m_closing || m_idle)) connection->RequestClose();
}

void CWWWClientSocket::OnAborted() {
    CWWWProxyConnection* connection = Connection();
    // When others still share the answer, the base class's abort handling is skipped and the
    // connection lives on without its browser.
    if (connection && connection->KeepsReadingForOthers()) return;
    CProxyClientSocket::OnAborted();
}
