/*
 * Runs the requests of one browser connection one after another. OnRequestData books a request,
 * creates its CHttpTransaction and starts it, at once or after OnNameResolved has counted the last
 * pending lookup down. When the transaction reports the answer complete, m_afterDrain records what
 * follows, and OnClientDrained acts on it once the browser has taken the bytes: the next request
 * or a lingering close. Progress notices to watchers are rate limited through a few tick fields
 * that NoticeIfDue and GetNoticeDeadline share.
 */
#include "engine/http/WWWProxyConnection.h"

#include <strings.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpTransaction.h"
#include "engine/http/OwnPages.h"
#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWProxyConnectionThread.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWServerSocket.h"
#include "engine/http/WWWStepContext.h"
#include "engine/http/WWWTexts.h"
#include "engine/services/TrafficTotals.h"
#include "platform/Time.h"
#include "shared/records/HttpHeaderCheck.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/WWWProxy.h"
#include "shared/socketcore/SocketHostNames.h"

namespace {
constexpr int32_t kServerErrorCode = 6;
}  // namespace

CWWWProxyConnection::CWWWProxyConnection(CProxyConnectionThread* thread)
    : CProxyConnection(thread, nullptr), m_stepContext(std::make_unique<CWWWStepContext>(*this)) {}

CWWWProxyConnection::~CWWWProxyConnection() {
    m_transaction.reset();
}

CWWWClientSocket* CWWWProxyConnection::Client() const {
    return static_cast<CWWWClientSocket*>(GetClientSocket());
}

CWWWServerSocket* CWWWProxyConnection::Server() const {
    return static_cast<CWWWServerSocket*>(GetServerSocket());
}

CWWWProxyService* CWWWProxyConnection::Service() const {
    return static_cast<CWWWProxyService*>(GetService());
}

CWWWProxy* CWWWProxyConnection::Record() const {
    return GetService() ? &Service()->Record() : nullptr;
}

bool CWWWProxyConnection::IsLoginRequired() const {
    const CHttpHeader& request = const_cast<CWWWProxyConnection*>(this)->GetHeader();
    bool prefetch = request.m_precacheDepth.present || request.m_precacheMaxDepth.present;
    return Service()->Context().settings.GetServiceSettings().forceLogin && GetUserName().empty() &&
           !prefetch;
}

void CWWWProxyConnection::ActForBrowser(const CHttpHeader& request) {
    // The prefetcher's request is the browser's: it goes only where that machine could go itself.
    // A scheduled task's is the machine's own.
    const HttpField& browser = request.m_precacheClient;
    // Replaces the address that OnRequestData took from the socket, so it has to run after that
    // assignment and before the record and the name lookups use m_clientAddress.
    if (Client()->PrefetchKind() == PrefetchPeerKind::browser && browser.present && !browser.value.empty())
        m_clientAddress = browser.value;
}

CWWWServerSocket* CWWWProxyConnection::FreshServerSocket() {
    CWWWServerSocket* server = Server();
    // A server socket that has neither started a connect nor been aborted is kept. Any other is
    // closed and renewed, since a used one cannot carry a second request.
    if (server && !server->IsConnectStarted() && !server->IsAborted()) return server;
    if (server) server->Close();
    RenewServerSocket();
    return Server();
}

int CWWWProxyConnection::OnRequestData(const char* data, int length) {
    // Called by the browser side itself, which the connection owns.
    CWWWClientSocket* client = Client();
    if (!client) return -1;
    std::string_view text(data, static_cast<size_t>(length));
    int32_t end = http::FindHeaderEnd(text);
    if (end < 0) return -1;
    // Set anew for each request, because ActForBrowser may have put a browser's address here for
    // the one before.
    m_clientAddress = client->GetClientAddress();
    // The earlier request's row goes under this same connection id, so it must be removed before
    // the new request is announced.
    if (m_announced) {
        Service()->Context().log.RemoveActiveConnection(GetId());
        m_announced = false;
    }
    std::string headerText(text.substr(0, static_cast<size_t>(end)));
    // Lines are removed from the copy only. The check below and the offset `end` still refer to
    // the text as received, so the byte counts match what the browser side holds.
    if (client->PrefetchKind() == PrefetchPeerKind::none)
        http::RemoveHeaderLines(http::kPrivateLines, headerText);
    CHttpHeader& record = GetHeader();
    record.Reset(headerText);
    ActForBrowser(record);
    record.m_connectionId = GetId();
    record.m_userName = GetUserName();
    record.m_clientAddress = m_clientAddress;

    http::HeaderCheck check =
        http::CheckHeader(text.substr(0, static_cast<size_t>(end)), http::MessageKind::request);
    int64_t bodyLength = std::max<int64_t>(check.contentLength, 0);
    // With a 300-byte header, a content length of 1000 and 700 bytes buffered, taken is 300 +
    // min(1000, 400) = 700 and 600 body bytes are left to read. A negative content length counts
    // as no body.
    int32_t taken = end + static_cast<int32_t>(std::min<int64_t>(bodyLength, length - end));
    if (!m_firstRequest) {
        // The earlier request is logged as a connection of its own; this one's bytes, already
        // booked to the user, start its count.
        SetBytesFromClient(m_bytesFromClient - std::min<uint32_t>(m_bytesFromClient, taken));
        LogConnection();
        SetBytesToClient(0);
        SetBytesToServer(0);
        SetBytesFromServer(0);
        SetBytesFromClient(static_cast<uint32_t>(taken));
        m_number = Service()->Context().accounting.NextConnectionNumber();
    }
    m_firstRequest = false;
    m_startTick = GetTickCount();
    m_endDeadline = 0;
    OnConnectionOpened();

    // The request before lets its origin go before a fresh one replaces that.
    m_transaction = std::make_unique<CHttpTransaction>(Service()->Steps(), *m_stepContext, *this);
    // On a refusal the whole buffer counts as taken, so nothing that came with the request is
    // served as a later one.
    if (!m_transaction->Admit(std::move(headerText), check)) return length;
    std::string& header = m_transaction->Request().text;
    http::UseCrLfLineEnds(header);
    CWWWServerSocket* server = FreshServerSocket();
    if (!server) return -1;
    // Set before the transaction starts, because it can ask for the remainder through
    // RequestBodyLeft.
    client->SetBodyLeft(bodyLength - (taken - end));
    std::string body(data + end, static_cast<size_t>(taken - end));
    if (ResolveNamesAhead(header)) {
        // The body that follows waits in the kernel until the request has gone to the server.
        m_heldBody = std::move(body);
        m_requestHeld = true;
        return taken;
    }
    m_transaction->Start(std::move(body));
    return taken;
}

void CWWWProxyConnection::OnSharedFetchNews() {
    if (m_transaction) m_transaction->OnOriginNews();
}

void CWWWProxyConnection::ReadOnForWaiters() {
    if (m_transaction) m_transaction->ReadOnForWaiters();
}

bool CWWWProxyConnection::KeepsReadingForOthers() {
    if (!m_transaction || !m_transaction->ReadsForOthers()) return false;
    // From here on OnAnswerComplete and OnAnswerUnwanted close the connection instead of serving a
    // browser.
    m_noClientExpected = 1;
    // The server side may wait for the browser that left; not from here, deep in its abort.
    if (CProxyConnectionThread* thread = GetThread())
        thread->Post(CWWWProxyConnectionThread::WM_SHARED_READ_ON, static_cast<LPARAM>(GetId()));
    return true;
}

void CWWWProxyConnection::OnAnswerUnwanted() {
    if (m_noClientExpected) RequestClose();
}

bool CWWWProxyConnection::CancelForOthers() {
    CWWWClientSocket* client = Client();
    if (!client || !m_transaction || !m_transaction->ReadsForOthers()) return false;
    // The row is removed here and the flag cleared, so the next request or cancel does not remove
    // it a second time.
    if (m_announced) {
        Service()->Context().log.RemoveActiveConnection(GetId());
        m_announced = false;
    }
    client->Abort(WSAECONNABORTED);
    return true;
}

void CWWWProxyConnection::OnAnswerComplete(bool keepOpen) {
    // A count held back by the rate limit is sent now, so watchers see the final number.
    if (m_progressHeld) SendProgress(GetTickCount());
    CWWWClientSocket* client = Client();
    if (!client) return;
    // The answer was read on for others after the browser left.
    if (m_noClientExpected) {
        RequestClose();
        return;
    }
    // A browser that has shut its sending side gets no further request, even with `keepOpen`. The
    // choice is stored before the check for pending bytes, because OnClientDrained reads it, and
    // with nothing pending it is called directly rather than waiting for a send event.
    m_afterDrain = keepOpen && !client->HasEnded() ? AfterDrain::nextRequest : AfterDrain::close;
    if (!client->HasPendingSend()) OnClientDrained();
}

void CWWWProxyConnection::OnClientDrained() {
    // An answer the origin moves itself goes out as fast as the browser takes it.
    if (m_transaction && m_transaction->IsAnswerBegun()) {
        m_transaction->OnBrowserDrained();
        return;
    }
    // Taken and cleared in one go, so a later drain event cannot close the connection or post the
    // next request twice.
    AfterDrain after = m_afterDrain;
    m_afterDrain = AfterDrain::nothing;
    CWWWClientSocket* client = Client();
    if (after == AfterDrain::nothing || !client) return;
    if (after == AfterDrain::close) {
        client->BeginClosing();
        return;
    }
    // Not from here: the server side that finished may be on the stack, and the next request
    // replaces it.
    if (CProxyConnectionThread* thread = GetThread())
        thread->Post(CWWWProxyConnectionThread::WM_NEXT_REQUEST, static_cast<LPARAM>(GetId()));
}

// Collects the target's name and, if one is configured for this kind of target, the upstream
// proxy's. For "CONNECT a.example:443 HTTP/1.1" the name is "a.example" and the kind is secure.
// Without a worker or a record it returns false and the request starts at once.
bool CWWWProxyConnection::ResolveNamesAhead(const std::string& header) {
    CProxyConnectionThread* worker = GetThread();
    CWWWProxy* record = Record();
    if (!worker || !record) return false;
    CHttpHeader& request = GetHeader();
    bool connect = strncasecmp(header.c_str(), "CONNECT ", 8) == 0;
    std::string target = request.m_host.value;
    TargetKind kind = request.m_ftp || request.m_scheme == "ftp://" ? TargetKind::ftp : TargetKind::http;
    if (connect) {
        size_t start = header.find(' ') + 1;
        target = header.substr(start, header.find_first_of(" :\r\n", start) - start);
        kind = TargetKind::secure;
    }
    // The proxy's own hosts are answered here and never looked up.
    if (www::OwnHostOf(target) != www::OwnHost::none) return false;
    std::vector<std::string> names{target};
    const ServiceContext& app = Service()->Context();
    if (app.settings.GetUpstreamProxyConfigured(*record, static_cast<int>(kind)))
        names.push_back(app.settings.GetUpstreamProxyName(*record, static_cast<int>(kind)));
    m_namesLeft = 0;
    // Only lookups for which ResolveAhead returns true are counted, and each needs one
    // OnNameResolved call. Two counted names hold the request until the second call; with none it
    // is not held.
    for (const std::string& name : names)
        if (CSocketHostNames::ResolveAhead(
                name,
                worker->PosterOf(CProxyConnectionThread::WM_NAME_RESOLVED, static_cast<LPARAM>(GetId())),
                m_clientAddress))
            ++m_namesLeft;
    return m_namesLeft > 0;
}

void CWWWProxyConnection::OnNameResolved() {
    // With two names outstanding the first call leaves one and returns, and the second reaches
    // zero and starts the request. A call with none outstanding is ignored, which keeps the count
    // from going negative.
    if (m_namesLeft == 0 || --m_namesLeft > 0) return;
    m_requestHeld = false;
    if (m_transaction) m_transaction->Start(std::exchange(m_heldBody, std::string()));
}

void CWWWProxyConnection::ServeNextRequest() {
    if (CWWWClientSocket* client = Client()) client->ReadNextRequest();
}

void CWWWProxyConnection::SendPage(int32_t status, const std::string& text, bool keepOpen) {
    CWWWClientSocket* client = Client();
    if (!client) return;
    GeneratedPage page;
    page.status = status;
    page.messageText = text;
    if (CWWWProxy* record = Record()) page.adminText = record->m_sysAdminText;
    std::string answer = BuildGeneratedPage(page);
    // Only the header part goes through SetAnswerConnection and is put back in front of the
    // unchanged body. Without `keepOpen` the page goes out as it was built.
    if (keepOpen) {
        // The page states its length: the browser's next request may follow it.
        size_t end = static_cast<size_t>(std::max(http::FindHeaderEnd(answer), 0));
        std::string header = answer.substr(0, end);
        www::SetAnswerConnection(header, true);
        answer.replace(0, end, header);
    }
    SendToClient(answer.data(), static_cast<int>(answer.size()), true);
    Service()->Context().accounting.Traffic().CountCacheBytesSent(static_cast<uint32_t>(answer.size()), true);
    // The proxy's own pages finish like any other answer, so the browser is served again or closed
    // only after the page has drained.
    OnAnswerComplete(keepOpen);
}

void CWWWProxyConnection::ReportError(const std::string& text, int32_t error, int32_t status) {
    Service()->Context().log.ReportError(kServerErrorCode, error, text);
    LogText(text);
    SendPage(status, text);
}

void CWWWProxyConnection::Send(std::string_view bytes, bool first) {
    SendToClient(bytes.data(), static_cast<int>(bytes.size()), first);
}

bool CWWWProxyConnection::HasPendingSend() const {
    CWWWClientSocket* client = Client();
    return client && client->HasPendingSend();
}

size_t CWWWProxyConnection::PendingSendBytes() const {
    CWWWClientSocket* client = Client();
    return client ? client->PendingSendBytes() : 0;
}

bool CWWWProxyConnection::IsOpen() const {
    CWWWClientSocket* client = Client();
    return client && client->IsOpen();
}

void CWWWProxyConnection::LogText(const std::string& text) {
    if (CWWWClientSocket* client = Client()) client->LogText(text);
}

// Starts the count for a new answer. A negative length means that NoteAnswerBytes cannot tell when
// the body is complete.
void CWWWProxyConnection::NoteAnswer(int32_t status, int64_t length) {
    CHttpHeader& record = GetHeader();
    record.m_status = status;
    record.m_contentLength = length;
    record.m_bytesReceived = 0;
    // Told with the body's first bytes, which mostly come with the header.
    m_answerNoticeDue = true;
}

void CWWWProxyConnection::NoteAnswerBytes(int64_t count) {
    CHttpHeader& record = GetHeader();
    // The sum is made in 64 bits and capped at INT32_MAX, so a body over 2147483647 bytes leaves
    // the count at that value instead of overflowing.
    record.m_bytesReceived = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(record.m_bytesReceived) + count, INT32_MAX));
    // An unchanged count brings no notice unless the answer itself has yet to be announced.
    if (!m_answerNoticeDue && record.m_bytesReceived == m_noticedBytes) return;
    bool complete = record.m_contentLength >= 0 && record.m_bytesReceived >= record.m_contentLength;
    DWORD now = GetTickCount();
    // With the last notice at tick 1000, bytes that come at 1100 are held, since 100 is less than
    // 250, and go out from 1250 on. The first notice and the one for the last byte skip the limit.
    // The unsigned subtraction stays right when the tick counter wraps.
    if (!m_answerNoticeDue && !complete && now - m_lastProgressNotice < kProgressEveryMs) {
        // The last count of a burst goes once its time comes; nothing waits while nobody watches.
        m_progressHeld = m_announced && Service()->Context().log.RequestsWatched();
        return;
    }
    SendProgress(now);
}

// Clears both pending flags and records the count and time just sent, which the next
// NoteAnswerBytes compares against.
void CWWWProxyConnection::SendProgress(DWORD now) {
    m_answerNoticeDue = false;
    m_progressHeld = false;
    m_noticedBytes = GetHeader().m_bytesReceived;
    m_lastProgressNotice = now;
    UpdateActiveConnection();
}

bool CWWWProxyConnection::IsHeldForWaiters(DWORD& since) const {
    return m_transaction && m_transaction->IsOriginHeldForWaiters(since);
}

void CWWWProxyConnection::NoticeIfDue(DWORD now) {
    // This sends what NoteAnswerBytes held back, even if no further bytes come to trigger a
    // notice.
    if (m_progressHeld && now - m_lastProgressNotice >= kProgressEveryMs) SendProgress(now);
    // The answer's readers are asked again: a waiter that lagged too long is let go by now.
    if (DWORD since = 0; IsHeldForWaiters(since) && now - since >= kWaitersLookEveryMs)
        m_transaction->ReadOnForWaiters();
}

bool CWWWProxyConnection::AnswerIdleTimeOut() {
    return m_transaction && m_transaction->AnswerIdleTimeOut();
}

// Gives the earlier of the two times at which NoticeIfDue has work. With a notice last sent at
// 1000 the first is 1250, and with waiters held since 500 the second is 1500, so 1250 is returned.
// When it returns false, `deadline` is left untouched.
bool CWWWProxyConnection::GetNoticeDeadline(DWORD& deadline) const {
    bool any = m_progressHeld;
    if (any) deadline = m_lastProgressNotice + kProgressEveryMs;
    if (DWORD since = 0; IsHeldForWaiters(since)) {
        DWORD look = since + kWaitersLookEveryMs;
        // The signed difference orders ticks correctly across a counter wrap, as long as they lie
        // less than half the range apart. Testing `any` first avoids reading a deadline that was
        // never set.
        if (!any || static_cast<int32_t>(look - deadline) < 0) deadline = look;
        any = true;
    }
    return any;
}

std::string CWWWProxyConnection::TakePending() {
    CWWWClientSocket* client = Client();
    // Without a browser side there is nothing to take, and the tunnel starts from an empty string.
    return client ? client->TakePending() : std::string();
}

void CWWWProxyConnection::ResumeReading() {
    if (CWWWClientSocket* client = Client()) client->ResumeReading();
}

int64_t CWWWProxyConnection::RequestBodyLeft() const {
    CWWWClientSocket* client = Client();
    return client ? client->BodyLeft() : 0;
}

void CWWWProxyConnection::ReadRequestBody() {
    if (CWWWClientSocket* client = Client()) client->ReadBodyHere();
}

// False tells the caller that there is no browser side and that no relay was set up.
bool CWWWProxyConnection::RelayFrom(CProxySocket& from) {
    CWWWClientSocket* client = Client();
    if (!client) return false;
    from.RelayTo(*client);
    return true;
}

void CWWWProxyConnection::OnRequestBody(std::string_view bytes) {
    // Body bytes that come when no transaction exists are dropped.
    if (m_transaction) m_transaction->OnRequestBody(bytes);
}
