#include "engine/http/WWWServerSocket.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "engine/http/GeneratedPage.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpServiceContext.h"
#include "engine/http/RequestSteps.h"
#include "engine/http/SocketRead.h"
#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWTexts.h"
#include "engine/rules/DnsCache.h"
#include "engine/rules/Filters.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/services/TrafficTotals.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderCheck.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"
#include "shared/records/WWWProxy.h"

namespace {

constexpr size_t kReadBlock = 65536;
constexpr std::string_view kEstablished = "HTTP/1.0 200 Connection established\r\n\r\n";

bool IsRetryable(int error) {
    return error == WSAENETUNREACH || error == WSAETIMEDOUT || error == WSAECONNREFUSED ||
           error == WSAEHOSTUNREACH;
}

// Before the connect and once the answer is complete, no step or event is still at work.
bool IsRunning(RequestStage stage) {
    return stage != RequestStage::idle && stage != RequestStage::finished;
}

// The answer's header went to the browser.
bool IsAnswerBegun(RequestStage stage) {
    return stage == RequestStage::copyingBody || stage == RequestStage::relayingBody ||
           stage == RequestStage::servingCache;
}

// The answer's final header in the gathered bytes, interim answers dropped; `end` where it ends.
enum class AnswerScan { incomplete, unreadable, ambiguous, complete };

AnswerScan ScanAnswerHeader(std::string& answer, int32_t& end) {
    for (;;) {
        end = http::FindHeaderEnd(answer);
        size_t probe = std::min<size_t>(answer.size(), 5);
        bool http = strncasecmp(answer.data(), "HTTP/", probe) == 0;
        if (!http || (end < 0 && answer.size() > CWWWServerSocket::kMaxAnswerHeaderBytes))
            return AnswerScan::unreadable;
        if (end < 0) return AnswerScan::incomplete;
        std::string_view header = std::string_view(answer).substr(0, static_cast<size_t>(end));
        if (!http::CheckHeader(header, http::MessageKind::answer).IsSound()) return AnswerScan::ambiguous;
        int32_t status = http::GetStatusCode(answer);
        // Interim answers are this hop's business.
        if (status < 100 || status >= 200) return AnswerScan::complete;
        answer.erase(0, static_cast<size_t>(end));
    }
}

}  // namespace

CWWWServerSocket::~CWWWServerSocket() {
    MoveTo(RequestStage::idle);
}

CWWWProxyConnection* CWWWServerSocket::Connection() const {
    return static_cast<CWWWProxyConnection*>(m_connection);
}

CWWWClientSocket* CWWWServerSocket::Client() const {
    return m_connection ? static_cast<CWWWClientSocket*>(m_connection->GetClientSocket()) : nullptr;
}

const HttpServiceContext& CWWWServerSocket::Http() const {
    return static_cast<CWWWProxyService*>(m_service)->HttpContext();
}

CWWWProxy* CWWWServerSocket::Record() const {
    return m_service ? &static_cast<CWWWProxyService*>(m_service)->Record() : nullptr;
}

bool CWWWServerSocket::IsRequestSent() const {
    return IsOpen() && m_stage != RequestStage::idle && m_stage != RequestStage::preparing &&
           m_stage != RequestStage::connecting;
}

void CWWWServerSocket::MoveTo(RequestStage next) {
    RequestStage from = std::exchange(m_stage, next);
    if (IsRunning(from) && !IsRunning(next))
        EndRequest(next == RequestStage::finished && IsAnswerBegun(from) && m_req.bodyLeft <= 0);
}

void CWWWServerSocket::ResetRequest() {
    m_req.answer.clear();
    m_req.toUpstream = m_req.resolved = m_req.revalidating = false;
    m_req.keepAlive = false;
    m_req.retries = 0;
    m_req.bodyLeft = -1;
    m_req.cache = CacheTake::none;
    m_req.piece = 0;
    m_req.response.Reset();
}

void CWWWServerSocket::StartRequest(std::string header, std::string body) {
    MoveTo(RequestStage::idle);
    ResetRequest();
    m_req.text = std::move(header);
    m_req.body = std::move(body);
    MoveTo(RequestStage::preparing);
    RunSteps(RequestSteps::RequestSide());
}

void CWWWServerSocket::CleanRequestHeader(bool passThrough) {
    if (!passThrough) {
        static constexpr std::string_view kLines[] = {"Proxy-Connection:",
                                                      "Unless-Modified-Since:",
                                                      "Unless Modified Since:",
                                                      "If-Range:",
                                                      "If Range:",
                                                      "Range:",
                                                      "Accept-Encoding:",
                                                      "Accept Encoding:"};
        CWWWProxy* record = Record();
        // The encodings go only when the body may be read: rules and filters read plain text.
        bool plain = record && (record->m_siteRules || record->m_filtering);
        http::RemoveHeaderLines(std::span(kLines).first(plain ? std::size(kLines) : std::size(kLines) - 2),
                                m_req.text);
    }
    CHttpHeader& request = m_req.header;
    request.Reset(m_req.text);
    if (CWWWProxyConnection* connection = Connection()) {
        request.m_clientAddress = connection->m_clientAddress;
        request.m_connectionId = connection->GetId();
        request.m_userName = connection->GetUserName();
    }
    http::RemoveHeaderLines(http::kPrivateLines, m_req.text);
    m_req.prefetch = request.m_precacheDepth.present || request.m_precacheMaxDepth.present;
}

bool CWWWServerSocket::DispatchRequest() {
    return RunSteps(RequestSteps::Dispatch()) == StepResult::proceed;
}

bool CWWWServerSocket::IsOwnProxy(const std::string& address, UINT port) const {
    bool own = address.rfind("127.", 0) == 0 || address == "0.0.0.0" || Http().access.IsLocalAddress(address);
    return own && Http().settings.IsHttpProxyPort(port);
}

StepResult CWWWServerSocket::RunSteps(RequestStepList steps) {
    for (const RequestStep* step : steps)
        if (StepResult result = step->Run(*this); result != StepResult::proceed) return result;
    return StepResult::proceed;
}

void CWWWServerSocket::AnswerWithPage(int32_t status, const std::string& text) {
    MoveTo(RequestStage::finished);
    if (CWWWProxyConnection* connection = Connection()) connection->SendPage(status, text);
}

void CWWWServerSocket::AnswerWithError(const std::string& text, int32_t error, int32_t status) {
    MoveTo(RequestStage::finished);
    if (CWWWProxyConnection* connection = Connection()) connection->ReportRequestError(text, error, status);
}

void CWWWServerSocket::ConnectTarget() {
    if (Connect(m_req.host.c_str(), m_req.port)) return;
    int error = WSAGetLastError();
    // The failed connect's end deadline belongs to the request's outcome, decided here.
    if (m_connection) m_connection->m_endDeadline = 0;
    if (IsDestinationRefused()) {
        AnswerWithPage(403, www::kBannedText);
        return;
    }
    if (IsRetryable(error) && m_req.retries < kConnectRetries) {
        ++m_req.retries;
        ConnectTarget();
        return;
    }
    AnswerWithError(
        Format(error == WSAHOST_NOT_FOUND ? www::kHostNotFoundFormat : www::kUnableToConnectFormat,
               m_req.host.c_str(), static_cast<int>(m_req.port)),
        error);
    Abort(error ? error : WSAENOTCONN);
}

void CWWWServerSocket::OnConnect(int error) {
    if (error != 0) {
        OnConnectFailed(error);
        return;
    }
    CWWWClientSocket* client = Client();
    if (!Connection() || !client) return;
    uint64_t serial = GetSerial();
    // The socket core readies the new connection's sending here; the browser side's bytes wait
    // until the request has gone before them.
    CProxyServerSocket::OnConnect(0);
    if (!IsSocketAlive(this, serial)) return;
    if (!m_req.IsDirectTunnel()) {
        SendRequest();
        if (!IsSocketAlive(this, serial)) return;
    }
    MoveTo(m_req.IsUpstreamTunnel() ? RequestStage::tunnel : RequestStage::awaitingAnswer);
    client->ResumeReading();
    if (!m_req.resolved && !m_req.toUpstream) {
        std::string peer = GetPeerAddress();
        if (!peer.empty()) Http().access.RememberHostAddress(m_req.requestedHost, peer);
    }
    if (m_req.IsDirectTunnel()) OpenTunnel();
}

void CWWWServerSocket::SendRequest() {
    Send(m_req.text.data(), static_cast<int>(m_req.text.size()));
    if (!m_req.body.empty()) Send(m_req.body.data(), static_cast<int>(m_req.body.size()));
    CWWWClientSocket* client = Client();
    std::string pending = IsRawRelay() && client ? client->TakePending() : std::string();
    if (!pending.empty()) Send(pending.data(), static_cast<int>(pending.size()));
    m_req.body.clear();
}

void CWWWServerSocket::OpenTunnel() {
    CWWWProxyConnection* connection = Connection();
    CWWWClientSocket* client = Client();
    if (!connection || !client) return;
    connection->SendToClient(kEstablished.data(), static_cast<int>(kEstablished.size()), true);
    MoveTo(RequestStage::tunnel);
    std::string pending = client->TakePending();
    if (!pending.empty()) Send(pending.data(), static_cast<int>(pending.size()));
    client->ResumeReading();
}

void CWWWServerSocket::OnConnectFailed(int error) {
    if (IsRetryable(error) && m_req.retries < kConnectRetries) {
        ++m_req.retries;
        // Every attempt is logged as the last one is.
        if (m_service && m_connection) {
            std::string text = Format("%d\t%s\t%d\t%s", error, LoadProxyString(IDS_NOT_AVAILABLE).c_str(),
                                      static_cast<int>(m_req.port), m_req.host.c_str());
            m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServerConnect,
                                text);
        }
        ConnectTarget();
        return;
    }
    CWWWProxyConnection* connection = Connection();
    uint64_t serial = GetSerial();
    // Logs the attempt, reports the failure to the host and closes this side; the retries above
    // were the request's only ones.
    OnConnectFailedFinally(error);
    if (!IsSocketAlive(this, serial) || !connection) return;
    std::string format =
        error == WSAHOST_NOT_FOUND ? www::kHostNotFoundFormat : LoadProxyString(IDS_UNABLE_TO_CONNECT_SERVER);
    std::string text = Format(format.c_str(), m_req.host.c_str(), static_cast<int>(m_req.port));
    if (CWWWClientSocket* client = Client()) client->LogText(text);
    AnswerWithPage(503, text);
}

void CWWWServerSocket::OnReceive(int error) {
    CWWWClientSocket* client = Client();
    if (!client || !client->IsOpen() || m_stage == RequestStage::finished ||
        m_stage == RequestStage::servingCache) {
        StallReading();
        return;
    }
    if (IsRawRelay() || m_stage == RequestStage::relayingBody) {
        uint64_t serial = GetSerial();
        RelayTo(*client);
        // An origin that keeps its connection open after the whole body has still answered.
        if (IsSocketAlive(this, serial) && m_stage == RequestStage::relayingBody && m_req.bodyLeft == 0)
            FinishAnswer(m_req.keepAlive);
        return;
    }
    ReadAnswer();
}

void CWWWServerSocket::ReadAnswer() {
    CWWWClientSocket* client = Client();
    uint64_t serial = GetSerial();
    while (IsSocketAlive(this, serial) && client && m_stage != RequestStage::finished &&
           m_stage != RequestStage::servingCache) {
        if (client->HasPendingSend()) {
            StallReading();
            return;
        }
        int error = 0;
        ReadResult result = ReadSome(*this, m_req.answer, kReadBlock, error);
        if (result == ReadResult::error) {
            Abort(error);
            return;
        }
        if (result == ReadResult::end) {
            OnEndOfStream();
            return;
        }
        if (result == ReadResult::wouldBlock) return;
        if (m_stage == RequestStage::copyingBody)
            CopyBody();
        else if (!TakeAnswerHeader())
            continue;
        if (m_stage == RequestStage::relayingBody) {
            OnReceive(0);
            return;
        }
    }
}

bool CWWWServerSocket::TakeAnswerHeader() {
    if (!Connection()) return false;
    int32_t end = -1;
    switch (ScanAnswerHeader(m_req.answer, end)) {
        case AnswerScan::incomplete:
            return false;
        case AnswerScan::unreadable:
            RelayUnreadableAnswer();
            return true;
        case AnswerScan::ambiguous:
            RefuseAnswer();
            return true;
        case AnswerScan::complete:
            break;
    }
    m_req.head.end = static_cast<size_t>(end);
    m_req.head.header = m_req.answer.substr(0, m_req.head.end);
    m_req.head.status = http::GetStatusCode(m_req.head.header);
    m_req.head.rest = 0;
    RunSteps(RequestSteps::AnswerSide());
    return true;
}

void CWWWServerSocket::RelayUnreadableAnswer() {
    m_req.keepAlive = false;
    m_req.bodyLeft = -1;
    MoveTo(RequestStage::relayingBody);
    if (CWWWProxyConnection* connection = Connection())
        connection->SendToClient(m_req.answer.data(), static_cast<int>(m_req.answer.size()), true);
    m_req.answer.clear();
}

void CWWWServerSocket::RefuseAnswer() {
    CWWWProxyConnection* connection = Connection();
    m_req.answer.clear();
    MoveTo(RequestStage::finished);
    // Nothing more is read from a server whose answer could not be told apart from what follows.
    Abort(WSAECONNABORTED);
    if (connection)
        connection->ReportRequestError(
            Format(www::kMalformedAnswerFormat, m_req.host.c_str(), static_cast<int>(m_req.port)), 0, 502);
}

int64_t CWWWServerSocket::PrepareAnswerHeader(std::string& header, int32_t status) {
    bool noBody = m_req.header.m_method == "HEAD" || status == 204 || status == 304;
    int64_t length = noBody ? 0 : http::GetContentLength(header);
    std::string coding;
    if (!noBody && http::GetHeaderValue("Transfer-Encoding:", header, &coding)) {
        // The coding decides where the body ends; a length beside it would say otherwise.
        length = -1;
        www::RemoveAllHeaderLines("Content-Length:", header);
    }
    m_req.keepAlive = m_req.browserKeepAlive && length >= 0;
    www::SetAnswerConnection(header, m_req.keepAlive);
    if (CWWWProxyConnection* connection = Connection()) {
        CHttpHeader& record = connection->GetHeader();
        record.m_status = status;
        record.m_contentLength = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
        connection->UpdateActiveConnection();
    }
    return length;
}

void CWWWServerSocket::CopyBody() {
    std::string piece;
    piece.swap(m_req.answer);
    if (m_req.bodyLeft >= 0) {
        // Bytes past the declared length belong to nothing.
        piece.resize(
            static_cast<size_t>(std::min<int64_t>(m_req.bodyLeft, static_cast<int64_t>(piece.size()))));
        m_req.bodyLeft -= static_cast<int64_t>(piece.size());
    }
    if (m_req.cache == CacheTake::taking) OfferPiece(piece);
    if (CWWWProxyConnection* connection = Connection())
        connection->SendToClient(piece.data(), static_cast<int>(piece.size()), false);
    if (m_req.bodyLeft == 0)
        FinishAnswer(m_req.keepAlive);
    else if (m_req.cache != CacheTake::taking)
        MoveTo(
            RequestStage::relayingBody);  // the cache wants no more: the rest goes through the kernel relay
}

void CWWWServerSocket::OfferPiece(std::string data) {
    m_req.response.SetBody(std::move(data), m_req.piece++);
    int reason = Http().cache.StoreResponse(m_req.header, m_req.response);
    m_req.response.m_body.clear();
    if (reason == CHttpCache::kStored)
        m_req.cache = CacheTake::taking;
    else
        m_req.cache = reason == CHttpCache::kRefusedByEntry ? CacheTake::refused : CacheTake::stopped;
}

void CWWWServerSocket::OnEndOfStream() {
    if (IsRawRelay()) {
        CProxySocket::OnEndOfStream();
        return;
    }
    if (m_stage == RequestStage::finished || m_stage == RequestStage::servingCache) return;
    CWWWProxyConnection* connection = Connection();
    bool begun = IsAnswerBegun(m_stage);
    if (!begun && connection && !m_req.answer.empty())
        connection->SendToClient(m_req.answer.data(), static_cast<int>(m_req.answer.size()), true);
    m_req.answer.clear();
    // A body cut short must reach the browser as a close.
    FinishAnswer(begun && m_req.keepAlive && m_req.bodyLeft <= 0);
}

void CWWWServerSocket::FinishAnswer(bool keepOpen) {
    if (m_stage == RequestStage::finished) return;
    MoveTo(RequestStage::finished);
    // Each request has a server connection of its own: this one is done, and a server that ends
    // it would otherwise wait in CLOSE-WAIT for the browser's next request or its close.
    Close();
    if (CWWWProxyConnection* connection = Connection()) connection->OnAnswerComplete(keepOpen);
}

void CWWWServerSocket::EndRequest(bool whole) {
    // An answer the cache refused as not its own leaves the entry to the transfer that owns it; one
    // it was never offered (a hit, a relayed answer) has nothing there.
    if (m_req.cache == CacheTake::taking || m_req.cache == CacheTake::stopped)
        Http().cache.OnResponseCompleted(m_req.header, whole);
}

bool CWWWServerSocket::TryServeFromCache(bool firstPass) {
    if (m_req.post || m_req.passThrough || m_req.header.m_noCache) return false;
    CWWWClientSocket* client = Client();
    if (!client) return false;
    // The engine's own fetches decide for themselves what is current.
    if (m_req.prefetch && !m_req.revalidating) m_req.header.m_ifModifiedSince.present = 0;
    std::string first;
    int current = 1;
    bool served = Http().cache.ServeFromCache(client, m_req.header, 0, &first, current) == 1;
    if (!served && current != 0) return false;  // not cached
    if (firstPass && MustRevalidate()) {
        MakeRevalidationRequest();
        return false;
    }
    if (served)
        ServeCachedAnswer(std::move(first));
    else
        AnswerCurrentCopy();
    return true;
}

void CWWWServerSocket::AnswerCurrentCopy() {
    // The browser's own copy is current.
    GeneratedPage page;
    page.status = 304;
    std::string answer = BuildGeneratedPage(page);
    int32_t end = std::max(http::FindHeaderEnd(answer), 0);
    std::string header = answer.substr(0, static_cast<size_t>(end));
    PrepareAnswerHeader(header, page.status);
    if (CWWWProxyConnection* connection = Connection())
        connection->SendToClient(header.data(), static_cast<int>(header.size()), true);
    Http().accounting.Traffic().CountCacheBytesSent(static_cast<uint32_t>(header.size()), false);
    m_req.bodyLeft = 0;
    FinishAnswer(m_req.keepAlive);
}

bool CWWWServerSocket::MustRevalidate() const {
    const HttpServiceContext& app = Http();
    if (!m_req.prefetch)
        if (CFilters* always = app.access.AlwaysCheckFilters();
            always && always->IsAlwaysCheck(m_req.header.m_path))
            return true;
    HttpServiceSettings settings = app.settings.GetHttpSettings();
    if (settings.compare == 0) return true;
    if (settings.compare != 2) return false;
    // The age counts from when the copy was stored or last confirmed.
    int64_t age = (CTime::GetCurrentTime() - m_req.header.m_cacheTime).GetTotalSeconds();
    return age > int64_t{settings.compMinutes} * 60;
}

void CWWWServerSocket::MakeRevalidationRequest() {
    std::string& text = m_req.text;
    www::RemoveAllHeaderLines("If-Modified-Since:", text);
    int32_t separator = 0;
    int32_t end = http::FindHeaderEnd(text, &separator);
    if (end >= 0) text.resize(static_cast<size_t>(end - separator));
    text += Format("\r\n%s %s\r\n\r\n", "If-Modified-Since:",
                   http::FormatHttpDate(http::ToGmtFields(m_req.header.m_cacheTime)).c_str());
    m_req.revalidating = true;
}

bool CWWWServerSocket::ServeConfirmedCopy() {
    const HttpServiceContext& app = Http();
    app.cache.ReleaseCacheEntry(m_req.header);
    app.cache.TouchCacheEntry(m_req.header);
    m_req.revalidating = false;
    // Whatever the origin sends after its answer is not wanted; its close ends nothing now.
    StallReading();
    std::string rest = std::move(m_req.answer);
    m_req.answer.clear();
    if (TryServeFromCache(false)) return true;
    // The copy went meanwhile: the origin's own answer is relayed.
    m_req.answer = std::move(rest);
    return false;
}

void CWWWServerSocket::ServeCachedAnswer(std::string first) {
    MoveTo(RequestStage::servingCache);
    m_req.piece = 0;
    if (!m_req.prefetch)
        Http().accounting.Traffic().AddCacheBytesRead(static_cast<uint32_t>(m_req.text.size()));
    SendCachedPiece(std::move(first));
    ContinueCachedAnswer();
}

void CWWWServerSocket::ContinueCachedAnswer() {
    CWWWClientSocket* client = Client();
    uint64_t serial = GetSerial();
    while (m_stage == RequestStage::servingCache && IsSocketAlive(this, serial)) {
        if (!client || !client->IsOpen()) {
            MoveTo(RequestStage::finished);  // the browser is gone
            return;
        }
        // A prefetch only wants the page's start.
        if (m_req.bodyLeft == 0 || (m_req.prefetch && m_req.piece > 0)) {
            EndCachedAnswer(m_req.bodyLeft == 0);
            return;
        }
        if (client->HasPendingSend()) return;  // the next piece follows when the browser took these
        std::string piece;
        int current = 1;
        if (Http().cache.ServeFromCache(client, m_req.header, m_req.piece, &piece, current) != 1 ||
            piece.empty()) {
            EndCachedAnswer(false);
            return;
        }
        SendCachedPiece(std::move(piece));
    }
}

void CWWWServerSocket::SendCachedPiece(std::string piece) {
    CWWWProxyConnection* connection = Connection();
    if (!connection) return;
    size_t body = piece.size();
    if (m_req.piece == 0) {
        int32_t end = std::max(http::FindHeaderEnd(piece), 0);
        std::string header = piece.substr(0, static_cast<size_t>(end));
        m_req.bodyLeft = PrepareAnswerHeader(header, http::GetStatusCode(header));
        piece.replace(0, static_cast<size_t>(end), header);
        body = piece.size() - header.size();
    }
    if (m_req.bodyLeft > 0) m_req.bodyLeft -= std::min<int64_t>(m_req.bodyLeft, static_cast<int64_t>(body));
    connection->SendToClient(piece.data(), static_cast<int>(piece.size()), m_req.piece == 0);
    Http().accounting.Traffic().CountCacheBytesSent(static_cast<uint32_t>(piece.size()), m_req.prefetch);
    ++m_req.piece;
}

void CWWWServerSocket::EndCachedAnswer(bool whole) {
    // A copy cut short must reach the browser as a close.
    FinishAnswer(whole && m_req.keepAlive);
}

void CWWWServerSocket::OnBytesReceived(int count) {
    if (m_stage == RequestStage::relayingBody && m_req.bodyLeft > 0)
        m_req.bodyLeft -= std::min<int64_t>(m_req.bodyLeft, count);
    if (m_connection) m_connection->AddBytesFromServer(static_cast<uint32_t>(count));
    Http().accounting.Traffic().CountBytesOut(static_cast<uint32_t>(count), m_req.prefetch, m_req.connect,
                                              false);
}

void CWWWServerSocket::BookSent(int count) {
    if (m_connection) m_connection->AddBytesToServer(static_cast<uint32_t>(count));
    Http().accounting.Traffic().CountBytesIn(static_cast<uint32_t>(count), m_req.prefetch && count != 0,
                                             m_req.connect, false);
}

bool CWWWServerSocket::NeedsDial() const {
    const HttpServiceContext& app = Http();
    if (!IsRunning(m_stage)) return !app.link.IsConnected();
    if (m_req.header.m_precacheMaxDepth.present) return true;
    if (m_req.header.m_precacheDepth.present) return false;
    return m_service && m_service->Proxy().m_usesInternetLink &&
           !app.settings.GetHttpSettings().dialSchedulerOnly && !app.link.IsConnected();
}
