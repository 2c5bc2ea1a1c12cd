#include "engine/http/FtpGatewayOrigin.h"

#include <charconv>
#include <utility>

#include "engine/ftpwire/FtpCommands.h"
#include "engine/ftpwire/FtpList.h"
#include "engine/http/FtpGatewaySocket.h"
#include "engine/http/FtpListingPage.h"
#include "engine/http/HttpAnswerSink.h"
#include "engine/http/OwnPageInput.h"
#include "engine/http/OwnPages.h"
#include "engine/http/SocketRead.h"
#include "engine/http/WWWTexts.h"
#include "engine/rules/EngineStrings.h"
#include "engine/services/ProxyConnection.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "platform/StringTable.h"
#include "platform/Time.h"
#include "shared/records/HttpHeaderText.h"

namespace {

constexpr size_t kReadBlock = 65536;
constexpr const char* kNoFolderFormat = "Unable to find default directory for: %s";
constexpr const char* kNoDownloadFormat = "Unable to open \"%s\" for download.";
constexpr const char* kListingError = "Error reading directory.";

std::string ServerLine() {
    return Format("Server: %s/%s\r\n", LoadString(IDS_APP_NAME).c_str(), EngineFileVersion());
}

std::string StatusLine(int32_t status, const char* text) {
    return Format("HTTP/1.0 %d %s\r\n", status, text);
}

bool IsPositiveCompletion(int code) {
    return code >= 200 && code < 300;
}

}  // namespace

CFtpGatewayOrigin::CFtpGatewayOrigin(CProxyService& service, CProxyConnection& connection, ftp::FtpUrl url)
    : m_service(service), m_connection(connection), m_url(std::move(url)) {}

CFtpGatewayOrigin::~CFtpGatewayOrigin() {
    // Ended first, so that a handler of this object still on the stack finds its watch false and
    // returns without touching members.
    m_lifetime.End();
    CloseAll();
}

void CFtpGatewayOrigin::CloseAll() {
    // A socket may be the caller: it goes once the running handler has returned.
    for (std::unique_ptr<CFtpGatewaySocket>* socket : {&m_control, &m_data}) {
        if (!*socket) continue;
        (*socket)->Forget();
        DeleteAfterHandler(socket->release());
    }
}

// The callbacks hold a bare `this`, so a socket being dropped is told to Forget before it goes to
// DeleteAfterHandler, which may keep it beyond this object's life.
std::unique_ptr<CFtpGatewaySocket> CFtpGatewayOrigin::MakeSocket(bool control) {
    CFtpGatewaySocket::Events events;
    if (control) {
        events.connected = [this](int error) { OnControlConnected(error); };
        events.readable = [this] { OnControlReadable(); };
        events.ended = [this](int error) { OnControlEnded(error); };
    } else {
        events.connected = [this](int error) { OnDataConnected(error); };
        events.readable = [this] { OnDataReadable(); };
        events.ended = [this](int error) { OnDataEnded(error); };
        events.received = [this](int count) { OnDataReceived(count); };
    }
    return std::make_unique<CFtpGatewaySocket>(&m_service, &m_connection, std::move(events));
}

std::string CFtpGatewayOrigin::PeerAddress() {
    return m_control ? m_control->GetPeerAddress() : std::string();
}

void CFtpGatewayOrigin::Open(IHttpAnswerSink& transaction) {
    m_transaction = &transaction;
    const WWWRequest& request = transaction.Request();
    m_control = MakeSocket(true);
    // True means only that the connect is under way; its outcome comes to OnControlConnected.
    if (m_control->Connect(request.host.c_str(), request.port)) return;
    if (m_control->IsDestinationRefused()) {
        transaction.AnswerWithPage(403, www::kOwnMachineText);
        return;
    }
    // Read before the page text is built, since calls made in between could change the last error.
    int error = WSAGetLastError();
    transaction.AnswerWithError(Format(www::kUnableToConnectFormat, www::EscapeHtml(m_url.host).c_str(),
                                       static_cast<int>(request.port)),
                                error);
}

void CFtpGatewayOrigin::OnControlConnected(int error) {
    if (error == 0 || !m_transaction) return;  // the greeting follows
    const WWWRequest& request = m_transaction->Request();
    m_transaction->AnswerWithError(Format(www::kUnableToConnectFormat, www::EscapeHtml(m_url.host).c_str(),
                                          static_cast<int>(request.port)),
                                   error);
}

void CFtpGatewayOrigin::Command(const std::string& line, Step next) {
    // Set before the line is sent, so the next reply is taken as this command's: after PWD goes
    // out, a 257 is handled in the pwd step.
    m_step = next;
    std::string text = line + "\r\n";
    m_control->Send(text.data(), static_cast<int>(text.size()));
}

void CFtpGatewayOrigin::OnControlReadable() {
    auto alive = m_lifetime.Watch();
    std::string bytes;
    for (;;) {
        int error = 0;
        bytes.clear();
        ReadResult result = ReadSome(*m_control, bytes, kReadBlock, error);
        if (result == ReadResult::wouldBlock) return;
        if (result != ReadResult::data) {
            OnControlEnded(result == ReadResult::end ? 0 : error);
            return;
        }
        m_replies.Feed(bytes);
        // One read can bring several replies, or part of one; each complete reply is handled
        // before more is read.
        while (std::optional<ftp::Reply> reply = m_replies.Next()) {
            OnReply(*reply);
            // Handling a reply may destroy this object or close the control connection, so the
            // watch is tested first, before any member is read.
            if (!*alive || !m_control) return;
        }
        // Tested after the queue is drained, so complete replies ahead of the broken bytes still
        // take effect.
        if (m_replies.IsBroken()) {
            Fail("The FTP server's reply could not be read.", 502);
            return;
        }
    }
}

void CFtpGatewayOrigin::OnControlEnded(int) {
    // After QUIT or Finish the server's close is expected and only clears up the sockets.
    if (m_step == Step::quit || m_finished) {
        CloseAll();
        return;
    }
    // A transfer whose data all came stands without its last reply.
    if (m_step == Step::transfer && m_dataEnded && m_headerSent && m_size >= 0 && m_received == m_size) {
        m_transferDone = true;
        EndDownload(true);
        return;
    }
    Fail("The FTP server closed the connection.", 502);
}

void CFtpGatewayOrigin::OnReply(const ftp::Reply& reply) {
    int code = reply.code;
    // Marks that the server is at work; the final reply follows.
    if (code < 200 && m_step != Step::transfer) return;
    switch (m_step) {
        case Step::greeting:
            m_welcome = reply.lines;
            if (code != 220) return Fail(Format(kNoFolderFormat, www::EscapeHtml(SiteUrl()).c_str()), 503);
            return Command("USER " + (m_url.hasUser ? m_url.user : kAnonymousUser), Step::user);
        case Step::user:
            // A password is asked for by 331 or 332. The URL's own is sent if it has one, an empty
            // one for a named user without it, and the anonymous one when the URL names no user.
            // Other codes go to AfterLogin, where 230 means that no password was needed.
            if (code == 331 || code == 332)
                return Command("PASS " + (m_url.hasPassword ? m_url.password
                                                            : (m_url.hasUser ? "" : kAnonymousPassword)),
                               Step::pass);
            return AfterLogin(reply);
        case Step::pass:
            return AfterLogin(reply);
        case Step::syst:
            // Must be known before PWD is answered, because AfterPwd compares paths through
            // SamePath, which ignores case when this is set.
            m_caseless = reply.Text().find("Windows") != std::string::npos;
            return Command("PWD", Step::pwd);
        case Step::pwd:
            return AfterPwd(reply);
        case Step::type:
            if (!IsPositiveCompletion(code)) return Fail("The FTP server refused binary transfers.", 502);
            if (m_url.IsFolder()) return Command("CWD " + m_url.path, Step::cwd);
            return Command("SIZE " + m_url.path, Step::size);
        case Step::cwd:
            if (!IsPositiveCompletion(code)) return Fail(kListingError, 404);
            return Command("PASV", Step::pasv);
        case Step::size:
            // A refused or unreadable SIZE does not stop the download: a negative m_size stands
            // for an unknown length, and the header then states none.
            if (code == 213) {
                std::string text = reply.Text();
                int64_t size = -1;
                auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
                if (error == std::errc() && size >= 0) m_size = size;
            }
            return Command("MDTM " + m_url.path, Step::mdtm);
        case Step::mdtm:
            if (code == 213) m_modified = ftpgate::HttpDateOfModifyTime(reply.Text());
            return Command("PASV", Step::pasv);
        // A 227 reply gives the port as its last two numbers, so 19,137 means 19 * 256 + 137 =
        // 5001. Any other code, or numbers that do not parse, leads to EPSV, and only its failure
        // ends the request.
        case Step::pasv: {
            std::optional<std::string> numbers = ftp::PassiveNumbersOf(reply.Text());
            std::optional<ftp::HostPort> hostPort = numbers ? ftp::ParseHostPort(*numbers) : std::nullopt;
            if (code != 227 || !hostPort) return Command("EPSV", Step::epsv);
            return OpenData(ftp::PortOf(*hostPort));
        }
        case Step::epsv: {
            int port = code == 229 ? ftp::ExtendedPassivePortOf(reply.Text()) : 0;
            if (port == 0) return Fail("The FTP server offered no passive data connection.", 502);
            return OpenData(port);
        }
        case Step::transfer:
            return OnTransferReply(reply);
        case Step::probe:
            // RETR was refused, but CWD to the same path worked, so the name is a folder:
            // /pub/docs is redirected to /pub/docs/, which comes back as a listing request.
            if (IsPositiveCompletion(code))
                return Redirect(Format("ftp://%s%s/", m_url.site.c_str(), m_url.rawPath.c_str()));
            return Fail(Format(kNoDownloadFormat, www::EscapeHtml(m_url.path).c_str()), 500);
        case Step::quit:
            CloseAll();
            return;
    }
}

void CFtpGatewayOrigin::AfterLogin(const ftp::Reply& reply) {
    if (reply.code != 230 && reply.code != 202)
        return Fail(Format(kNoFolderFormat, www::EscapeHtml(SiteUrl()).c_str()) + "<br>" +
                        www::EscapeHtml(reply.lines.back()),
                    503);
    Command("SYST", Step::syst);
}

void CFtpGatewayOrigin::AfterPwd(const ftp::Reply& reply) {
    std::optional<std::string> folder =
        reply.code == 257 ? ftp::QuotedPathOf(reply.lines.front()) : std::nullopt;
    if (!folder || folder->empty() || folder->front() != '/')
        return Fail(Format(kNoFolderFormat, www::EscapeHtml(SiteUrl()).c_str()), 503);
    std::string current = *folder;
    if (current.size() > 1 && current.back() == '/') current.pop_back();
    // A login that lands in a home folder: the browser asks again below it.
    bool below =
        current == "/" || (SamePath(m_url.path.substr(0, current.size()), current) &&
                           (m_url.path.size() == current.size() || m_url.path[current.size()] == '/'));
    // With the login folder /home/web, the path /home/web/x is below it, but /home/webs is not, as
    // the character after the prefix must be '/'. A request for /x is redirected to /home/web/x,
    // which passes this test when it returns.
    if (!below)
        return Redirect(Format("ftp://%s%s%s", m_url.site.c_str(), ftp::PercentEncodePath(current).c_str(),
                               m_url.rawPath.c_str()));
    Command("TYPE I", Step::type);
}

bool CFtpGatewayOrigin::SamePath(const std::string& a, const std::string& b) const {
    return m_caseless ? EqualsNoCase(a, b) : a == b;
}

std::string CFtpGatewayOrigin::SiteUrl() const {
    // Shown on pages and in the log: the password stays out.
    std::string_view site = m_url.site;
    // The last '@' is the one that ends the login, so a password containing another leaves nothing
    // behind: "u:p@q@host" becomes "host".
    if (size_t at = site.rfind('@'); at != std::string_view::npos) site.remove_prefix(at + 1);
    return "ftp://" + std::string(site) + m_url.rawPath;
}

void CFtpGatewayOrigin::OpenData(int port) {
    m_data = MakeSocket(false);
    // The data goes to the server the control connection reached, whatever address the reply names.
    std::string address = m_control->GetPeerAddress();
    if (!m_data->Connect(address.c_str(), static_cast<UINT>(port)))
        return Fail("The FTP server's data connection could not be opened.", 502);
    // LIST names no folder and relies on the CWD sent before PASV; RETR carries the full path. The
    // command goes out without waiting for the data connection to be established.
    Command(m_url.IsFolder() ? "LIST" : "RETR " + m_url.path, Step::transfer);
}

void CFtpGatewayOrigin::OnTransferReply(const ftp::Reply& reply) {
    auto alive = m_lifetime.Watch();
    if (reply.code < 200) {
        m_transferBegun = true;
        if (!m_url.IsFolder()) {
            // The 200 header waits for this preliminary reply, so a file the server refuses can
            // still be answered with an error page or a redirect.
            SendFileHeader();
            // ReadBody leaves data alone until the header is sent, so bytes that arrived earlier
            // are picked up here.
            if (*alive && m_data) OnDataReadable();
        }
        return;
    }
    if (IsPositiveCompletion(reply.code)) {
        m_transferDone = true;
        if (m_url.IsFolder()) {
            if (m_dataEnded) SendListing();
        } else if (m_dataEnded) {
            // With no known size, the server's success reply is all there is to go by; with one,
            // the byte count must match it, or the download counts as cut short.
            EndDownload(m_size < 0 || m_received == m_size);
        }
        return;
    }
    // The status line has already gone, so the failure can be shown only by ending the body early.
    if (m_headerSent) return EndDownload(false);
    if (m_url.IsFolder()) return Fail(kListingError, 500);
    // Not a file: a folder named without its '/' is sent on to the name with it.
    if (m_data) {
        // Dropped before the probe: an error on this connection would otherwise reach OnDataEnded
        // and fail the request before CWD is answered.
        m_data->Forget();
        DeleteAfterHandler(m_data.release());
    }
    Command("CWD " + m_url.path, Step::probe);
}

void CFtpGatewayOrigin::OnDataConnected(int error) {
    // A failed connect is handled like an error during the transfer.
    if (error != 0 && !m_dataEnded) OnDataEnded(error);
}

void CFtpGatewayOrigin::OnDataReadable() {
    if (!m_data || !m_transaction) return;
    if (m_url.IsFolder())
        ReadListing();
    else
        ReadBody();
}

void CFtpGatewayOrigin::ReadListing() {
    for (;;) {
        int error = 0;
        ReadResult result = ReadSome(*m_data, m_listing, kReadBlock, error);
        if (result == ReadResult::wouldBlock) return;
        if (result != ReadResult::data) return OnDataEnded(result == ReadResult::end ? 0 : error);
        // Checked after each read, so a listing can pass the limit by no more than what one read
        // adds.
        if (m_listing.size() > kMaxListingBytes) return Fail(kListingError, 500);
    }
}

void CFtpGatewayOrigin::ReadBody() {
    auto alive = m_lifetime.Watch();
    // Nothing is read before the answer's header went, nor while the browser has 256 KiB queued:
    // the data connection keeps flowing while the browser drains.
    while (*alive && m_transaction && m_data && m_headerSent) {
        if (!m_transaction->IsBrowserOpen()) return Finish(true);
        // In relay mode the bytes bypass the request's answer buffer, so the loop hands over to
        // RelayBody instead of reading.
        if (m_transaction->IsRelayingBody()) return RelayBody();
        if (!m_transaction->IsAnswerBegun() || !m_transaction->WantsAnswerBytes()) return;
        // Stalling leaves further data unread on the connection until Resume calls ResumeReading.
        if (m_transaction->BrowserBacklog() >= kMaxBrowserBacklog) return m_data->Stall();
        int error = 0;
        ReadResult result = ReadSome(*m_data, m_transaction->Request().answer, kReadBlock, error);
        if (result == ReadResult::wouldBlock) return;
        if (result != ReadResult::data) return OnDataEnded(result == ReadResult::end ? 0 : error);
        m_transaction->OnAnswerBytes();
    }
}

void CFtpGatewayOrigin::RelayBody() {
    auto alive = m_lifetime.Watch();
    // Through the kernel; the browser's drain reads on (Resume).
    if (!m_transaction->RelayToBrowser(*m_data)) return Finish(true);
    if (*alive && m_transaction) m_transaction->OnRelayPaused();
}

void CFtpGatewayOrigin::OnDataReceived(int count) {
    // This total is compared with m_size to tell a whole file from a short one.
    m_received += count;
    if (m_transaction && m_transaction->IsRelayingBody()) m_transaction->OnBodyRelayed(count);
}

void CFtpGatewayOrigin::OnDataEnded(int error) {
    // The end can be reported both by a read loop and by the socket's own event; only the first
    // report counts.
    if (m_dataEnded) return;
    m_dataEnded = true;
    if (error != 0) {
        if (m_headerSent) return EndDownload(false);
        return Fail(m_url.IsFolder() ? kListingError : "The FTP server's data connection failed.", 502);
    }
    if (!m_transferDone) return;  // the server's last reply says whether all came
    if (m_url.IsFolder())
        SendListing();
    else
        EndDownload(m_size < 0 || m_received == m_size);
}

void CFtpGatewayOrigin::SendListing() {
    ftpgate::Listing listing;
    listing.folder = m_url.path;
    // The page would repeat the password to whatever reads it. Without a BASE the links resolve
    // against the page's own URL, the same folder, so a browser following them keeps its login.
    if (!m_url.hasPassword) listing.baseUrl = "ftp://" + m_url.site + m_url.rawPath;
    listing.welcome = m_welcome;
    listing.iconBase = www::PageHostUrl("/Files/");
    size_t start = 0;
    while (start < m_listing.size()) {
        size_t end = m_listing.find('\n', start);
        // The last line may lack its line break and is still parsed; a line that ParseListLine
        // rejects is left out of the page.
        if (end == std::string::npos) end = m_listing.size();
        if (std::optional<ftp::ListEntry> entry =
                ftp::ParseListLine(std::string_view(m_listing).substr(start, end - start)))
            listing.entries.push_back(std::move(*entry));
        start = end + 1;
    }
    std::string body = ftpgate::BuildListingPage(listing);
    std::string now = http::FormatHttpDate(http::ToGmtFields(CTime::GetCurrentTime()));
    // A listing changes as the folder does: no copy of it is kept.
    Answer(StatusLine(200, "OK") + ServerLine() + "Content-type: text/html\r\nPragma: no-cache\r\n" +
           Format("Date: %s\r\nContent-length: %zu\r\n\r\n", now.c_str(), body.size()) + body);
}

void CFtpGatewayOrigin::SendFileHeader() {
    if (m_headerSent || !m_transaction) return;
    // Set before Answer, which calls into the transaction: from here on a failure must cut the
    // body and not start a second answer.
    m_headerSent = true;
    size_t slash = m_url.path.rfind('/');
    // For a path without '/', npos + 1 wraps to 0, so the whole path is taken as the file name.
    std::string header = StatusLine(200, "OK") + ServerLine() +
                         "Content-type: " + ftpgate::ContentTypeFor(m_url.path.substr(slash + 1)) + "\r\n";
    if (!m_modified.empty()) header += "Last-modified: " + m_modified + "\r\n";
    if (m_size >= 0) header += Format("Content-length: %lld\r\n", static_cast<long long>(m_size));
    Answer(header + "\r\n");
}

void CFtpGatewayOrigin::EndDownload(bool whole) {
    if (!m_transaction || m_finished) return;
    WWWRequest& request = m_transaction->Request();
    // A body cut short must not pass for a whole one: the browser and the cache learn by the close.
    if (!whole && request.bodyLeft <= 0) request.bodyLeft = 1;
    // A negative bodyLeft is a body whose length was not stated. Starting from -1, a whole
    // download leaves 0 and a broken one leaves 1, so OnAnswerEnd can tell them apart.
    if (whole && request.bodyLeft < 0) request.bodyLeft = 0;
    m_transaction->OnAnswerEnd();
}

void CFtpGatewayOrigin::Answer(const std::string& bytes) {
    if (!m_transaction) return;
    // The bytes must be in the request before the transaction is told, since the notifications
    // carry none themselves.
    m_transaction->Request().answer += bytes;
    m_transaction->OnOriginConnected();
    m_transaction->OnAnswerBytes();
}

void CFtpGatewayOrigin::Redirect(const std::string& location) {
    // A redirect is a complete answer, so a later Fail ends it instead of adding an error page
    // behind it.
    m_headerSent = true;
    Answer(StatusLine(302, "Moved Temporarily") + ServerLine() + "Location: " + location +
           "\r\nContent-length: 0\r\n\r\n");
}

void CFtpGatewayOrigin::Fail(const std::string& text, int32_t status) {
    if (!m_transaction || m_finished) return;
    // `text` goes into the page as HTML, so callers escape what comes from the URL or the server.
    // Once a header was sent there is no room for a page, and the answer is cut instead.
    if (m_headerSent) return EndDownload(false);
    m_transaction->AnswerWithError(text, 0, status);
}

bool CFtpGatewayOrigin::AnswerIdleTimeOut() {
    // Once the answer began, only the cut connection can tell the browser that the rest is missing.
    if (m_headerSent || m_finished || !m_transaction) return false;
    // The sockets go first, so that no late reply from the server can act on a request already
    // answered with the 504.
    CloseAll();
    Fail(Format("The FTP server %s did not answer in time.", www::EscapeHtml(SiteUrl()).c_str()), 504);
    return true;
}

void CFtpGatewayOrigin::Resume() {
    // Undoes the stall ReadBody set when the browser's backlog was full; before the header there
    // is nothing to resume.
    if (m_data && m_headerSent) m_data->ResumeReading();
}

void CFtpGatewayOrigin::Finish(bool drop) {
    if (m_finished) return;
    m_finished = true;
    if (m_data) {
        // Data still in flight is given up, whether or not the session gets a proper QUIT.
        m_data->Forget();
        DeleteAfterHandler(m_data.release());
    }
    if (!drop && m_control && m_control->IsOpen()) {
        // The quit step makes the next final reply, or the server's close, end in CloseAll. With
        // `drop`, or with no open control connection, the sockets are closed at once.
        Command("QUIT", Step::quit);
        m_control->ShutDownSendWhenDrained();
        return;
    }
    CloseAll();
}
