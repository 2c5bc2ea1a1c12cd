#include "engine/http/WWWServerSocket.h"

#include <strings.h>

#include <algorithm>

#include "engine/core/ClientConnectionList.h"
#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/MachineIdentity.h"
#include "engine/core/TrafficTotals.h"
#include "engine/http/GeneratedPage.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpMessageEdit.h"
#include "engine/http/SiteDecision.h"
#include "engine/http/SocketRead.h"
#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWProxyConnection.h"
#include "engine/http/WWWProxyService.h"
#include "engine/http/WWWTexts.h"
#include "engine/rules/Filters.h"
#include "engine/services/DnsCache.h"
#include "engine/services/Proxies.h"
#include "platform/Format.h"
#include "shared/HttpHeaderCheck.h"
#include "shared/HttpHeaderText.h"
#include "shared/LogEvent.h"
#include "shared/ProxyStrings.h"
#include "shared/SocketHooks.h"
#include "shared/WWWProxy.h"

namespace {

constexpr size_t kReadBlock = 65536;
constexpr int kHttpKind = 1, kSecureKind = 2, kFtpKind = 3;
constexpr std::string_view kEstablished = "HTTP/1.0 200 Connection established\r\n\r\n";

bool IsRetryable(int error) {
    return error == WSAENETUNREACH || error == WSAETIMEDOUT || error == WSAECONNREFUSED ||
           error == WSAEHOSTUNREACH;
}

bool IsDotted(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

std::string UpperMethod(const std::string& text) {
    std::string method = http::GetMethod(text);
    for (char& c : method)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return method;
}

}  // namespace

CWWWServerSocket::~CWWWServerSocket() {
    EndRequest();
}

CWWWProxyConnection* CWWWServerSocket::Connection() const {
    return static_cast<CWWWProxyConnection*>(m_connection);
}

CWWWClientSocket* CWWWServerSocket::Client() const {
    return m_connection ? static_cast<CWWWClientSocket*>(m_connection->GetClientSocket()) : nullptr;
}

CWWWProxy* CWWWServerSocket::Record() const {
    return m_service ? &static_cast<CWWWProxyService*>(m_service)->Record() : nullptr;
}

void CWWWServerSocket::ResetRequest() {
    m_answer.clear();
    m_directConnect = m_toUpstream = m_resolved = m_rawRelay = m_requestSent = false;
    m_headerDone = m_bodyRelay = m_keepAlive = m_finished = false;
    m_retries = 0;
    m_bodyLeft = -1;
    m_revalidating = m_storing = m_cacheRefused = m_offered = m_servingCache = false;
    m_piece = 0;
    m_response.Reset();
}

void CWWWServerSocket::StartRequest(std::string header, std::string body) {
    EndRequest();
    ResetRequest();
    m_text = std::move(header);
    m_body = std::move(body);
    m_running = true;
    m_browserKeepAlive = www::WantsKeepAlive(m_text);
    std::string method = UpperMethod(m_text);
    m_connect = method == "CONNECT";
    std::string scheme;
    http::GetRequestScheme(m_text, &scheme);
    bool handledScheme = scheme == "http://" || scheme == "https://" || scheme == "ftp://";
    m_passThrough =
        !m_connect && (!handledScheme || (method != "GET" && method != "HEAD" && method != "POST"));
    m_post = method == "POST";
    CleanRequestHeader(m_passThrough);
    if (!DispatchRequest()) return;
    if (m_directConnect) {
        ConnectTarget();
        return;
    }
    if (!m_connect) {
        www::MakeForwardedRequest(m_text, m_requestedHost, m_request.m_port, m_toUpstream);
        if (TryServeFromCache(true)) return;
    }
    ConnectTarget();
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
                                m_text);
    }
    m_request.Reset(m_text);
    if (CWWWProxyConnection* connection = Connection()) {
        m_request.m_clientAddress = connection->m_clientAddress;
        m_request.m_connectionId = connection->GetId();
        m_request.m_userName = connection->GetUserName();
    }
    http::RemoveHeaderLines(http::kPrivateLines, m_text);
    m_prefetch = m_request.m_precacheDepth.present || m_request.m_precacheMaxDepth.present;
}

bool CWWWServerSocket::DispatchRequest() {
    CWWWProxyConnection* connection = Connection();
    CWWWClientSocket* client = Client();
    CWWWProxy* record = Record();
    if (!connection || !client || !record) return false;
    CEngineApp& app = EngineApp();
    int kind = kHttpKind;
    m_host.clear();
    m_port = 80;
    if (m_connect) {
        // "CONNECT host:port HTTP/1.x"
        size_t start = m_text.find(' ') + 1;
        size_t end = m_text.find_first_of(" \r\n", start);
        std::string target = m_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t colon = target.rfind(':');
        m_host = target.substr(0, colon);
        if (colon != std::string::npos) m_port = static_cast<UINT>(atoi(target.c_str() + colon + 1));
        kind = kSecureKind;
        m_toUpstream = app.GetUpstreamProxyConfigured(*record, kind);
        m_directConnect = !m_toUpstream;
        // Through an upstream proxy the tunnel's request goes on as it stands.
        m_rawRelay = m_toUpstream;
        m_passThrough = m_toUpstream;
    } else {
        m_host = m_request.m_host.value;
        m_port = static_cast<UINT>(m_request.m_port);
        if (m_request.m_ftp || m_request.m_scheme == "ftp://") kind = kFtpKind;
    }
    if (m_host.empty()) {
        connection->SendPage(400, www::kNoHostText);
        return false;
    }
    // The proxy's own pseudo-hosts are served before the host is resolved.
    std::string user = connection->GetUserName();
    std::string address;
    bool hostBanned = false;
    app.ResolveHost(m_host, user, address, hostBanned);
    m_requestedHost = m_host;
    m_resolved = !address.empty();
    if (m_resolved) m_host = address;

    bool banned = false;
    m_url = m_request.BuildURL();
    CClientConnectionList* clients = app.ClientList();
    if (record->m_siteRules && !(clients && clients->GetBannedBypass(client))) {
        SiteRequest site;
        site.hostBanned = hostBanned;
        site.url = m_url;
        site.referer = m_request.m_referer.value;
        site.host = m_requestedHost;
        site.user = user;
        banned = IsRequestBanned(app.Sites(), site);
    }
    bool upstream = !m_connect && app.GetUpstreamProxyConfigured(*record, kind);
    if (!m_connect && !upstream) www::CutRequestUrlToPath(m_text);
    if (banned) {
        connection->SendPage(403, www::kBannedText);
        app.AuditConnectionEvent(*client, kLogBannedAccess, m_url);
        return false;
    }
    if (upstream || m_toUpstream) {
        m_toUpstream = true;
        m_host = app.GetUpstreamProxyName(*record, kind);
        m_port = static_cast<UINT>(app.GetUpstreamProxyPort(*record, kind));
    }
    std::string targetAddress = m_toUpstream && !IsDotted(m_host) ? CDnsCache::SystemResolve(m_host) : m_host;
    if (IsOwnProxy(targetAddress, m_port)) {
        connection->SendPage(403, www::kLoopText);
        return false;
    }
    // Asked before the cache as well: a copy of what only this machine may reach stays with it.
    if (IsDotted(targetAddress) && !MayReach(ResolveSocketHost(targetAddress), m_port)) {
        connection->SendPage(403, www::kBannedText);
        return false;
    }
    if (kind == kFtpKind && !m_toUpstream) {
        // ftp:// without an FTP upstream proxy needs the proxy's own FTP gateway.
        connection->ReportRequestError(
            Format(www::kUnableToCreateServerFormat, m_requestedHost.c_str(), static_cast<int>(m_port)), 0);
        return false;
    }
    return true;
}

bool CWWWServerSocket::IsOwnProxy(const std::string& address, UINT port) const {
    bool own = address.rfind("127.", 0) == 0 || address == "0.0.0.0" || EngineApp().IsLocalAddress(address);
    if (!own || !EngineApp().Proxies()) return false;
    bool loop = false;
    EngineApp().Proxies()->ForEach([&](CProxy& proxy) {
        if (proxy.GetRuntimeClass() == RUNTIME_CLASS(CWWWProxy) && proxy.m_running &&
            static_cast<UINT>(proxy.m_port) == port)
            loop = true;
    });
    return loop;
}

void CWWWServerSocket::ConnectTarget() {
    if (Connect(m_host.c_str(), m_port)) return;
    int error = WSAGetLastError();
    // The failed connect's end deadline belongs to the request's outcome, decided here.
    if (m_connection) m_connection->m_endDeadline = 0;
    if (IsDestinationRefused()) {
        if (CWWWProxyConnection* connection = Connection()) connection->SendPage(403, www::kBannedText);
        return;
    }
    if (IsRetryable(error) && m_retries < kConnectRetries) {
        ++m_retries;
        ConnectTarget();
        return;
    }
    if (CWWWProxyConnection* connection = Connection())
        connection->ReportRequestError(
            Format(www::kUnableToConnectFormat, m_host.c_str(), static_cast<int>(m_port)), error);
    Abort(error ? error : WSAENOTCONN);
}

void CWWWServerSocket::OnConnect(int error) {
    if (error != 0) {
        OnConnectFailed(error);
        return;
    }
    CWWWProxyConnection* connection = Connection();
    CWWWClientSocket* client = Client();
    if (!connection || !client) return;
    uint64_t serial = GetSerial();
    // The socket core readies the new connection's sending here; the browser side's bytes wait
    // until the request has gone before them.
    CProxyServerSocket::OnConnect(0);
    if (!IsSocketAlive(this, serial)) return;
    if (!m_directConnect) {
        Send(m_text.data(), static_cast<int>(m_text.size()));
        if (!m_body.empty()) Send(m_body.data(), static_cast<int>(m_body.size()));
        std::string pending = m_rawRelay ? client->TakePending() : std::string();
        if (!pending.empty()) Send(pending.data(), static_cast<int>(pending.size()));
        m_body.clear();
        if (!IsSocketAlive(this, serial)) return;
    }
    m_requestSent = true;
    client->ResumeReading();
    if (!m_resolved && !m_toUpstream) {
        std::string peer = GetPeerAddress();
        if (!peer.empty()) EngineApp().RememberHostAddress(m_requestedHost, peer);
    }
    if (m_directConnect) {
        connection->SendToClient(kEstablished.data(), static_cast<int>(kEstablished.size()), true);
        m_rawRelay = true;
        std::string pending = client->TakePending();
        if (!pending.empty()) Send(pending.data(), static_cast<int>(pending.size()));
        client->ResumeReading();
    }
}

void CWWWServerSocket::OnConnectFailed(int error) {
    if (IsRetryable(error) && m_retries < kConnectRetries) {
        ++m_retries;
        // Every attempt is logged as the last one is.
        if (m_service && m_connection) {
            std::string text = Format("%d\t%s\t%d\t%s", error, LoadProxyString(IDS_NOT_AVAILABLE).c_str(),
                                      static_cast<int>(m_port), m_host.c_str());
            m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServerConnect,
                                text);
        }
        ConnectTarget();
        return;
    }
    CWWWProxyConnection* connection = Connection();
    uint64_t serial = GetSerial();
    // Logs the attempt, reports the failure to the host and closes this side.
    CProxyServerSocket::OnConnect(error);
    if (!IsSocketAlive(this, serial) || !connection) return;
    std::string text = Format(LoadProxyString(IDS_UNABLE_TO_CONNECT_SERVER).c_str(), m_host.c_str(),
                              static_cast<int>(m_port));
    if (CWWWClientSocket* client = Client()) client->LogText(text);
    connection->SendPage(503, text);
}

void CWWWServerSocket::OnReceive(int error) {
    CWWWClientSocket* client = Client();
    if (!client || !client->IsOpen() || m_finished || m_servingCache) {
        StallReading();
        return;
    }
    if (m_rawRelay || m_bodyRelay) {
        uint64_t serial = GetSerial();
        RelayTo(*client);
        // An origin that keeps its connection open after the whole body has still answered.
        if (IsSocketAlive(this, serial) && m_bodyRelay && !m_finished && m_bodyLeft == 0)
            FinishAnswer(m_keepAlive);
        return;
    }
    ReadAnswer();
}

void CWWWServerSocket::ReadAnswer() {
    CWWWClientSocket* client = Client();
    uint64_t serial = GetSerial();
    while (IsSocketAlive(this, serial) && client && !m_finished && !m_servingCache) {
        if (client->HasPendingSend()) {
            StallReading();
            return;
        }
        int error = 0;
        ReadResult result = ReadSome(*this, m_answer, kReadBlock, error);
        if (result == ReadResult::error) {
            Abort(error);
            return;
        }
        if (result == ReadResult::end) {
            OnEndOfStream();
            return;
        }
        if (result == ReadResult::wouldBlock) return;
        if (m_headerDone)
            CopyBody();
        else if (!TakeAnswerHeader())
            continue;
        if (m_bodyRelay && !m_finished) {
            OnReceive(0);
            return;
        }
    }
}

bool CWWWServerSocket::TakeAnswerHeader() {
    CWWWProxyConnection* connection = Connection();
    if (!connection) return false;
    int32_t end = -1;
    for (;;) {
        end = http::FindHeaderEnd(m_answer);
        size_t probe = std::min<size_t>(m_answer.size(), 5);
        bool http = strncasecmp(m_answer.data(), "HTTP/", probe) == 0;
        if (!http || (end < 0 && m_answer.size() > kMaxAnswerHeaderBytes)) {
            // Not an answer header we can read: relayed as it stands, ending with the close.
            m_headerDone = m_bodyRelay = true;
            m_keepAlive = false;
            m_bodyLeft = -1;
            connection->SendToClient(m_answer.data(), static_cast<int>(m_answer.size()), true);
            m_answer.clear();
            return true;
        }
        if (end < 0) return false;
        if (!http::CheckHeader(std::string_view(m_answer).substr(0, static_cast<size_t>(end)),
                               http::MessageKind::answer)
                 .IsSound()) {
            RefuseAnswer();
            return true;
        }
        int32_t status = http::GetStatusCode(m_answer);
        // Interim answers are this hop's business.
        if (status < 100 || status >= 200) break;
        m_answer.erase(0, static_cast<size_t>(end));
    }
    std::string header = m_answer.substr(0, static_cast<size_t>(end));
    int32_t status = http::GetStatusCode(header);
    if (m_revalidating && status == 304 && ServeConfirmedCopy()) return true;
    int64_t length = PrepareAnswerHeader(header, status);
    std::string_view rest = std::string_view(m_answer).substr(static_cast<size_t>(end));
    if (length >= 0 && static_cast<int64_t>(rest.size()) > length)
        rest = rest.substr(0, static_cast<size_t>(length));
    m_bodyLeft = length < 0 ? -1 : length - static_cast<int64_t>(rest.size());
    m_headerDone = true;

    // What the cache keeps of an answer is what the origin sent; the browser gets the edited header.
    bool dontStore = m_request.m_dontStore.present && Trim(m_request.m_dontStore.value) != "0";
    if (!dontStore && !m_post && (status == 200 || (status == 404 && !m_prefetch))) {
        m_storing = true;
        m_response.Reset(std::string_view(m_answer).substr(0, static_cast<size_t>(end)));
        m_response.m_serverAddress = GetPeerAddress();
        OfferPiece(m_answer.substr(0, static_cast<size_t>(end) + rest.size()));
    }
    header.append(rest);
    m_answer.clear();
    connection->SendToClient(header.data(), static_cast<int>(header.size()), true);
    if (m_bodyLeft == 0)
        FinishAnswer(m_keepAlive);
    else if (!m_storing)
        m_bodyRelay = true;
    return true;
}

void CWWWServerSocket::RefuseAnswer() {
    CWWWProxyConnection* connection = Connection();
    m_finished = true;
    m_answer.clear();
    EndRequest();
    // Nothing more is read from a server whose answer could not be told apart from what follows.
    Abort(WSAECONNABORTED);
    if (connection)
        connection->ReportRequestError(
            Format(www::kMalformedAnswerFormat, m_host.c_str(), static_cast<int>(m_port)), 0, 502);
}

int64_t CWWWServerSocket::PrepareAnswerHeader(std::string& header, int32_t status) {
    bool noBody = m_request.m_method == "HEAD" || status == 204 || status == 304;
    int64_t length = noBody ? 0 : http::GetContentLength(header);
    std::string coding;
    if (!noBody && http::GetHeaderValue("Transfer-Encoding:", header, &coding)) {
        // The coding decides where the body ends; a length beside it would say otherwise.
        length = -1;
        www::RemoveAllHeaderLines("Content-Length:", header);
    }
    m_keepAlive = m_browserKeepAlive && length >= 0;
    www::SetAnswerConnection(header, m_keepAlive);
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
    piece.swap(m_answer);
    if (m_bodyLeft >= 0) {
        // Bytes past the declared length belong to nothing.
        piece.resize(static_cast<size_t>(std::min<int64_t>(m_bodyLeft, static_cast<int64_t>(piece.size()))));
        m_bodyLeft -= static_cast<int64_t>(piece.size());
    }
    if (m_storing) OfferPiece(piece);
    if (CWWWProxyConnection* connection = Connection())
        connection->SendToClient(piece.data(), static_cast<int>(piece.size()), false);
    if (m_bodyLeft == 0)
        FinishAnswer(m_keepAlive);
    else if (!m_storing)
        m_bodyRelay = true;  // the cache wants no more: the rest goes through the kernel relay
}

void CWWWServerSocket::OfferPiece(std::string data) {
    m_response.SetBody(std::move(data), m_piece++);
    m_offered = true;
    int reason = EngineApp().StoreResponse(m_request, m_response);
    m_response.m_body.clear();
    m_storing = reason == CHttpCache::kStored;
    if (reason == CHttpCache::kRefusedByEntry) m_cacheRefused = true;
}

void CWWWServerSocket::OnEndOfStream() {
    if (m_rawRelay) {
        CProxySocket::OnEndOfStream();
        return;
    }
    if (m_finished || m_servingCache) return;
    CWWWProxyConnection* connection = Connection();
    if (!m_headerDone && connection && !m_answer.empty())
        connection->SendToClient(m_answer.data(), static_cast<int>(m_answer.size()), true);
    m_answer.clear();
    // A body cut short must reach the browser as a close.
    FinishAnswer(m_headerDone && m_keepAlive && m_bodyLeft <= 0);
}

void CWWWServerSocket::FinishAnswer(bool keepOpen) {
    if (m_finished) return;
    m_finished = true;
    m_bodyRelay = false;
    EndRequest();
    if (CWWWProxyConnection* connection = Connection()) connection->OnAnswerComplete(keepOpen);
}

void CWWWServerSocket::EndRequest() {
    if (!m_running) return;
    m_running = false;
    // An answer the cache refused as not its own leaves the entry to the transfer that owns it; one
    // it was never offered (a hit, a relayed answer) has nothing there.
    bool whole = m_finished && m_headerDone && m_bodyLeft <= 0;
    if (m_offered && !m_cacheRefused) EngineApp().OnResponseCompleted(m_request, whole);
}

bool CWWWServerSocket::TryServeFromCache(bool firstPass) {
    if (m_post || m_passThrough || m_request.m_noCache) return false;
    CWWWClientSocket* client = Client();
    if (!client) return false;
    // The engine's own fetches decide for themselves what is current.
    if (m_prefetch && !m_revalidating) m_request.m_ifModifiedSince.present = 0;
    CEngineApp& app = EngineApp();
    std::string first;
    int current = 1;
    bool served = app.ServeFromCache(client, m_request, 0, &first, current) == 1;
    if (!served && current != 0) return false;  // not cached
    if (firstPass && MustRevalidate()) {
        MakeRevalidationRequest();
        return false;
    }
    if (served) {
        ServeCachedAnswer(std::move(first));
        return true;
    }
    // The browser's own copy is current.
    GeneratedPage page;
    page.status = 304;
    std::string answer = BuildGeneratedPage(page);
    int32_t end = std::max(http::FindHeaderEnd(answer), 0);
    std::string header = answer.substr(0, static_cast<size_t>(end));
    PrepareAnswerHeader(header, page.status);
    if (CWWWProxyConnection* connection = Connection())
        connection->SendToClient(header.data(), static_cast<int>(header.size()), true);
    app.Traffic().CountCacheBytesSent(static_cast<uint32_t>(header.size()), false);
    m_headerDone = true;
    m_bodyLeft = 0;
    FinishAnswer(m_keepAlive);
    return true;
}

bool CWWWServerSocket::MustRevalidate() const {
    CEngineApp& app = EngineApp();
    if (!m_prefetch)
        if (CFilters* always = app.AlwaysCheckFilters(); always && always->IsAlwaysCheck(m_request.m_path))
            return true;
    HttpCacheSettings settings = app.Settings().Get<HttpCacheSettings>();
    if (settings.compare == 0) return true;
    if (settings.compare != 2) return false;
    // The age counts from when the copy was stored or last confirmed.
    int64_t age = (CTime::GetCurrentTime() - m_request.m_cacheTime).GetTotalSeconds();
    return age > int64_t{settings.compMinutes} * 60;
}

void CWWWServerSocket::MakeRevalidationRequest() {
    www::RemoveAllHeaderLines("If-Modified-Since:", m_text);
    int32_t separator = 0;
    int32_t end = http::FindHeaderEnd(m_text, &separator);
    if (end >= 0) m_text.resize(static_cast<size_t>(end - separator));
    m_text +=
        Format("\r\n%s %s\r\n\r\n",
               "If-Modified-Since:", http::FormatHttpDate(http::ToGmtFields(m_request.m_cacheTime)).c_str());
    m_revalidating = true;
}

bool CWWWServerSocket::ServeConfirmedCopy() {
    CEngineApp& app = EngineApp();
    app.ReleaseCacheEntry(m_request);
    app.TouchCacheEntry(m_request);
    m_revalidating = false;
    // Whatever the origin sends after its answer is not wanted; its close ends nothing now.
    StallReading();
    std::string rest = std::move(m_answer);
    m_answer.clear();
    if (TryServeFromCache(false)) return true;
    // The copy went meanwhile: the origin's own answer is relayed.
    m_answer = std::move(rest);
    return false;
}

void CWWWServerSocket::ServeCachedAnswer(std::string first) {
    m_servingCache = true;
    m_piece = 0;
    if (!m_prefetch) EngineApp().Traffic().AddCacheBytesRead(static_cast<uint32_t>(m_text.size()));
    SendCachedPiece(std::move(first));
    ContinueCachedAnswer();
}

void CWWWServerSocket::ContinueCachedAnswer() {
    CWWWClientSocket* client = Client();
    uint64_t serial = GetSerial();
    while (m_servingCache && IsSocketAlive(this, serial)) {
        if (!client || !client->IsOpen()) {
            m_servingCache = false;  // the browser is gone
            return;
        }
        // A prefetch only wants the page's start.
        if (m_bodyLeft == 0 || (m_prefetch && m_piece > 0)) {
            EndCachedAnswer(m_bodyLeft == 0);
            return;
        }
        if (client->HasPendingSend()) return;  // the next piece follows when the browser took these
        std::string piece;
        int current = 1;
        if (EngineApp().ServeFromCache(client, m_request, m_piece, &piece, current) != 1 || piece.empty()) {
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
    if (m_piece == 0) {
        int32_t end = std::max(http::FindHeaderEnd(piece), 0);
        std::string header = piece.substr(0, static_cast<size_t>(end));
        m_bodyLeft = PrepareAnswerHeader(header, http::GetStatusCode(header));
        m_headerDone = true;
        piece.replace(0, static_cast<size_t>(end), header);
        body = piece.size() - header.size();
    }
    if (m_bodyLeft > 0) m_bodyLeft -= std::min<int64_t>(m_bodyLeft, static_cast<int64_t>(body));
    connection->SendToClient(piece.data(), static_cast<int>(piece.size()), m_piece == 0);
    EngineApp().Traffic().CountCacheBytesSent(static_cast<uint32_t>(piece.size()), m_prefetch);
    ++m_piece;
}

void CWWWServerSocket::EndCachedAnswer(bool whole) {
    m_servingCache = false;
    // A copy cut short must reach the browser as a close.
    FinishAnswer(whole && m_keepAlive);
}

void CWWWServerSocket::OnBytesReceived(int count) {
    if (m_bodyRelay && m_bodyLeft > 0) m_bodyLeft -= std::min<int64_t>(m_bodyLeft, count);
    if (m_connection) m_connection->AddBytesFromServer(static_cast<uint32_t>(count));
    EngineApp().Traffic().CountBytesOut(static_cast<uint32_t>(count), m_prefetch, m_connect, false);
}

void CWWWServerSocket::BookSent(int count) {
    if (m_connection) m_connection->AddBytesToServer(static_cast<uint32_t>(count));
    EngineApp().Traffic().CountBytesIn(static_cast<uint32_t>(count), m_prefetch && count != 0, m_connect,
                                       false);
}

bool CWWWServerSocket::NeedsDial() const {
    CEngineApp& app = EngineApp();
    if (!m_running) return !app.IsConnected();
    if (m_request.m_precacheMaxDepth.present) return true;
    if (m_request.m_precacheDepth.present) return false;
    return m_service && m_service->Proxy().m_usesInternetLink &&
           !app.Settings().Get<DialOnDemandSettings>().dialSchedulerOnly && !app.IsConnected();
}
