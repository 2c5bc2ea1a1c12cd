/*
 * Carries a browser's request from admission to the end of its answer, with m_stage telling which
 * events still count. Admit runs the admission steps, then Start the request steps, which answer
 * or name an origin. The origin's bytes gather in m_req.answer until the header is whole and the
 * answer steps run. BeginBody then picks the body's way: in pieces through consumers, dechunking
 * and editor, or relayed by the origin. Stored answers get the same dechunking and editing in
 * SendStoredPiece. Every ending goes through MoveTo, which closes the consumers and lets the
 * shared fetch go.
 */
#include "engine/http/HttpTransaction.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "engine/http/HttpBrowser.h"
#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpOrigin.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/WWWTexts.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderCheck.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/WWWProxy.h"

namespace {

constexpr std::string_view kEstablished = "HTTP/1.0 200 Connection established\r\n\r\n";

// A chunk's size line for `size` data bytes, written to `line`; its length.
size_t SizeLine(size_t size, char (&line)[CHttpTransaction::kSizeLineRoom]) {
    // The size is written in hex and two places are kept back for the line end: 300 bytes give
    // "12c" and CR LF, length 5. No terminating zero is written, so the length must be used.
    char* end = std::to_chars(line, line + sizeof line - 2, size, 16).ptr;
    *end++ = '\r';
    *end++ = '\n';
    return static_cast<size_t>(end - line);
}

// The answer's header went to the browser.
bool IsAnswerBegun(RequestStage stage) {
    // An edited answer is in copyingBody, and so counts as begun, even while its header still
    // waits in m_heldHeader; m_headerHeld tells the two cases apart.
    return stage == RequestStage::copyingBody || stage == RequestStage::relayingBody ||
           stage == RequestStage::servingCache;
}

bool IsRunningStage(RequestStage stage) {
    return stage != RequestStage::idle && stage != RequestStage::finished;
}

// The answer's final header in the gathered bytes, interim answers dropped; `end` where it ends.
enum class AnswerScan { incomplete, unreadable, ambiguous, complete };

// Leaves the answer untouched except for whole interim headers, which it cuts off the front. When
// a 100 and a 200 arrive together, the first round erases the 100 and the second scans the 200, so
// `end` counts from the start of the final header.
AnswerScan ScanAnswerHeader(std::string& answer, int32_t& end) {
    for (;;) {
        end = http::FindHeaderEnd(answer);
        // Compares no more bytes than have come: "HT" may still become an HTTP answer and counts
        // as incomplete, and so does an empty buffer, while "SSH-" is unreadable at once.
        size_t probe = std::min<size_t>(answer.size(), 5);
        bool http = strncasecmp(answer.data(), "HTTP/", probe) == 0;
        if (!http || (end < 0 && answer.size() > CHttpTransaction::kMaxAnswerHeaderBytes))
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

CHttpTransaction::CHttpTransaction(const CHttpSteps& steps, IHttpStepContext& context, IHttpBrowser& browser)
    : m_steps(steps), m_context(context), m_browser(browser) {}

// The stage goes first, so that consumers of a request still running learn that it was not
// completed before the origin is released.
CHttpTransaction::~CHttpTransaction() {
    MoveTo(RequestStage::idle);
    LetOriginGo();
}

bool CHttpTransaction::IsAnswerBegun() const {
    return ::IsAnswerBegun(m_stage);
}

bool CHttpTransaction::IsRunning() const {
    return IsRunningStage(m_stage);
}

bool CHttpTransaction::IsRequestSent() const {
    return m_stage != RequestStage::idle && m_stage != RequestStage::preparing &&
           m_stage != RequestStage::connecting;
}

bool CHttpTransaction::IsBrowserOpen() const {
    return m_browser.IsOpen();
}

bool CHttpTransaction::IsBrowserBusy() const {
    return m_browser.HasPendingSend();
}

size_t CHttpTransaction::BrowserBacklog() const {
    return m_browser.PendingSendBytes();
}

void CHttpTransaction::OnBrowserGone() {
    MoveTo(RequestStage::finished);
}

void CHttpTransaction::OnConnectFailedAtOnce() {
    m_browser.CallOffEnd();
}

void CHttpTransaction::OnAnswerUnwanted() {
    m_browser.OnAnswerUnwanted();
}

void CHttpTransaction::LogText(const std::string& text) {
    m_browser.LogText(text);
}

// Bytes the browser sent early go to the origin before reading resumes; the other way round, later
// bytes could overtake them in the tunnel.
void CHttpTransaction::OpenTunnel() {
    m_browser.Send(kEstablished, true);
    MoveTo(RequestStage::tunnel);
    std::string pending = m_browser.TakePending();
    if (!pending.empty() && m_origin) m_origin->SendRequestBytes(pending);
    m_browser.ResumeReading();
}

bool CHttpTransaction::RelayToBrowser(CProxySocket& from) {
    return m_browser.RelayFrom(from);
}

void CHttpTransaction::ForwardRequestBytes(std::string_view bytes) {
    if (m_origin) m_origin->SendRequestBytes(bytes);
}

bool CHttpTransaction::RelayFromBrowser(CProxySocket& socket) {
    return m_origin && IsRequestSent() && m_origin->RelayFromBrowser(socket);
}

void CHttpTransaction::PassTo(IHttpOrigin& origin) {
    AnswerFrom(origin);
}

// The consumers are told the end just on the step from a running stage to a resting one, so a
// second move to finished, or from finished to idle, does nothing more. The answer counts as whole
// when it had begun and no counted bytes are missing; -1, a body that ends with the close, passes
// too.
void CHttpTransaction::MoveTo(RequestStage next) {
    RequestStage from = std::exchange(m_stage, next);
    if (!IsRunningStage(from) || IsRunningStage(next)) return;
    m_pipeline.End(next == RequestStage::finished && ::IsAnswerBegun(from) && m_req.bodyLeft <= 0);
    // A fetch owned with no answer yet goes to a waiter.
    m_req.sharedFetch.reset();
}

// True when every admission step proceeded. The stage is not touched here, so the request does not
// count as running until Start.
bool CHttpTransaction::Admit(std::string header, const http::HeaderCheck& check) {
    m_req.text = std::move(header);
    m_req.check = check;
    return RunSteps(CHttpSteps::Phase::admission) == StepResult::proceed;
}

// The stage must be preparing before the steps run, because OnRequestBody resumes waiting steps in
// that stage alone. The result needs no look: a step that stops the run has answered or goes on
// through a later event.
void CHttpTransaction::Start(std::string body) {
    m_req.body = std::move(body);
    MoveTo(RequestStage::preparing);
    RunSteps(CHttpSteps::Phase::request);
}

// Stops at the first step that does not proceed and notes the one after it: when step 3 waits,
// m_resumeAt is 4, and OnRequestBody goes on from there without running step 3 again.
StepResult CHttpTransaction::RunSteps(CHttpSteps::Phase phase, size_t from) {
    RequestStepList steps = m_steps.Of(phase);
    for (size_t next = from; next < steps.size(); ++next) {
        StepResult result = steps[next]->Run(m_req, m_context, *this);
        if (result == StepResult::proceed) continue;
        m_resumeAt = next + 1;
        return result;
    }
    return StepResult::proceed;
}

// m_origin is cleared before Release, so a call that comes back during it finds no origin. An
// origin owned here is destroyed after its release, not before.
void CHttpTransaction::LetOriginGo() {
    if (IHttpOrigin* origin = std::exchange(m_origin, nullptr)) origin->Release();
    m_ownOrigin.reset();
}

// The comparison keeps an origin that was already replaced from clearing the pointer to its
// successor.
void CHttpTransaction::ForgetOrigin(IHttpOrigin& origin) {
    if (m_origin == &origin) m_origin = nullptr;
}

void CHttpTransaction::AnswerWithPage(int32_t status, const std::string& text) {
    MoveTo(RequestStage::finished);
    m_browser.SendPage(status, text);
}

bool CHttpTransaction::AnswerIdleTimeOut() {
    return IsRunning() && m_origin && m_origin->AnswerIdleTimeOut();
}

void CHttpTransaction::AnswerWithError(const std::string& text, int32_t error, int32_t status) {
    MoveTo(RequestStage::finished);
    m_browser.ReportError(text, error, status);
}

// Body bytes not yet read would be taken for the next request on a kept connection, so it stays
// open only when none are left. The same holds in AnswerWhole.
void CHttpTransaction::ServePage(int32_t status, const std::string& text) {
    bool keepOpen = m_req.browserKeepAlive && m_browser.RequestBodyLeft() == 0;
    MoveTo(RequestStage::finished);
    m_browser.SendPage(status, text, keepOpen);
}

void CHttpTransaction::AnswerWhole(std::string answer, bool mayKeepOpen) {
    bool keepOpen = mayKeepOpen && m_req.browserKeepAlive && m_browser.RequestBodyLeft() == 0;
    // An answer without a header end counts as all body, with an empty header.
    size_t end = static_cast<size_t>(std::max(http::FindHeaderEnd(answer), 0));
    std::string header = answer.substr(0, end);
    www::SetAnswerConnection(header, keepOpen);
    // A HEAD's answer ends with its header, or the next answer would begin inside this body.
    if (strcasecmp(m_req.header.m_method.c_str(), "HEAD") == 0)
        answer = header;
    else
        answer.replace(0, end, header);
    MoveTo(RequestStage::finished);
    m_browser.NoteAnswer(http::GetStatusCode(header), http::GetContentLength(header));
    // Counts the body alone, after the header was edited: a header grown from 120 to 130 bytes
    // before a 500-byte body gives 630 - 130 = 500, and a HEAD gives 0.
    m_browser.NoteAnswerBytes(static_cast<int64_t>(answer.size() - header.size()));
    m_browser.Send(answer, true);
    m_browser.OnAnswerComplete(keepOpen);
}

StepResult CHttpTransaction::ReadRequestBody(size_t limit) {
    // A negative length, which means none was declared, counts as 0 and passes the limit; what is
    // still to come is then asked of the browser side.
    uint64_t length = static_cast<uint64_t>(std::max<int64_t>(m_req.check.contentLength, 0));
    if (length > limit) {
        AnswerWithPage(413, www::kBodyTooLargeText);
        return StepResult::answered;
    }
    if (m_browser.RequestBodyLeft() == 0) return StepResult::proceed;
    m_bodyWanted = true;
    // The browser side may hand over the whole rest at once, before this returns.
    m_askingForBody = true;
    m_browser.ReadRequestBody();
    m_askingForBody = false;
    // OnRequestBody clears m_bodyWanted once the last byte is in. If that happened inside the call
    // above, the running loop simply goes on; else the steps wait to be resumed.
    return m_bodyWanted ? StepResult::wait : StepResult::proceed;
}

// Appends whatever comes, also when no step waits for it. The steps are not resumed while
// ReadRequestBody is still on the stack, or they would run twice, nor when the request has left
// the preparing stage meanwhile.
void CHttpTransaction::OnRequestBody(std::string_view bytes) {
    m_req.body.append(bytes);
    if (!m_bodyWanted || m_browser.RequestBodyLeft() > 0) return;
    m_bodyWanted = false;
    if (!m_askingForBody && m_stage == RequestStage::preparing)
        RunSteps(CHttpSteps::Phase::request, m_resumeAt);
}

// The origin and the stage are set before Open, so that a call back from within it finds both in
// place.
void CHttpTransaction::AnswerFrom(IHttpOrigin& origin) {
    LetOriginGo();
    m_origin = &origin;
    MoveTo(RequestStage::connecting);
    origin.Open(*this);
}

void CHttpTransaction::AnswerFrom(std::unique_ptr<IHttpOrigin> origin) {
    // The reference is taken before the pointer is moved away. LetOriginGo must run before
    // m_ownOrigin is filled, as it empties that member and would destroy the new origin.
    IHttpOrigin& opened = *origin;
    LetOriginGo();
    m_ownOrigin = std::move(origin);
    m_origin = &opened;
    MoveTo(RequestStage::connecting);
    opened.Open(*this);
}

void CHttpTransaction::AddConsumer(std::unique_ptr<IAnswerConsumer> consumer, bool reading) {
    m_pipeline.Add(std::move(consumer), reading);
}

void CHttpTransaction::OnOriginConnected() {
    MoveTo(m_req.IsUpstreamTunnel() ? RequestStage::tunnel : RequestStage::awaitingAnswer);
    m_browser.ResumeReading();
    // On any other route the peer may be an upstream proxy, and its address must not be remembered
    // as the requested host's.
    if (m_req.route != Route::direct) return;
    if (std::string peer = OriginAddress(); !peer.empty())
        m_context.RememberHostAddress(m_req.requestedHost, peer);
}

std::string CHttpTransaction::OriginAddress() {
    return m_origin ? m_origin->PeerAddress() : std::string();
}

// Called when m_req.answer has grown. In other stages, such as relaying or finished, the bytes are
// left alone.
void CHttpTransaction::OnAnswerBytes() {
    if (m_stage == RequestStage::copyingBody)
        CopyBody();
    else if (m_stage == RequestStage::awaitingAnswer)
        TakeAnswerHeader();
}

void CHttpTransaction::TakeAnswerHeader() {
    int32_t end = -1;
    switch (ScanAnswerHeader(m_req.answer, end)) {
        case AnswerScan::incomplete:
            return;
        case AnswerScan::unreadable:
            RelayUnreadableAnswer();
            return;
        case AnswerScan::ambiguous:
            RefuseAnswer(www::kMalformedAnswerFormat);
            return;
        case AnswerScan::complete:
            break;
    }
    m_req.head.end = static_cast<size_t>(end);
    m_req.head.header = m_req.answer.substr(0, m_req.head.end);
    m_req.head.status = http::GetStatusCode(m_req.head.header);
    // Bytes after the header may already lie in m_req.answer, but none count as body yet:
    // BeginBody takes exactly head.rest of them.
    m_req.head.rest = 0;
    RunSteps(CHttpSteps::Phase::answer);
}

// Without a header to read, no answer step runs and the bytes pass as they came. Nothing tells
// where they end, so the length is -1 and the browser's connection is not kept.
void CHttpTransaction::RelayUnreadableAnswer() {
    m_req.keepAlive = false;
    m_req.bodyLeft = -1;
    std::string answer = std::exchange(m_req.answer, std::string());
    m_browser.NoteAnswerBytes(static_cast<int64_t>(answer.size()));
    RelayBody();
    m_browser.Send(answer, true);
}

// Drops all that is held back and ends the request. Before the header went, the browser gets an
// error with status 502; after it, a close is the one way left to show the failure. The editor is
// gone on return, so callers must leave at once.
void CHttpTransaction::RefuseAnswer(const char* format, bool headerSent) {
    m_req.answer.clear();
    m_heldHeader.clear();
    m_headerHeld = false;
    m_editor.reset();
    MoveTo(RequestStage::finished);
    // Nothing more is read from an origin whose answer could not be told apart from what follows.
    if (m_origin) m_origin->Finish(true);
    if (headerSent) return m_browser.OnAnswerComplete(false);
    m_browser.ReportError(Format(format, m_req.host.c_str(), static_cast<int>(m_req.port)), 0, 502);
}

// Without chunks `body` is a view of `raw` itself; with them it is a view into m_unframed and
// lasts until the next call. The last chunk sets bodyLeft to 0, which is how the callers learn
// that the body is over. On false, `body` still holds the data before the bad framing.
bool CHttpTransaction::Unframe(std::string_view raw, std::string_view& body) {
    if (!m_chunks) {
        body = raw;
        return true;
    }
    // Room for the size line, should the data go on as a chunk.
    m_unframed.assign(kSizeLineRoom, ' ');
    CChunkedBody::State state = m_chunks->Take(raw, m_unframed);
    body = std::string_view(m_unframed).substr(kSizeLineRoom);
    if (state == CChunkedBody::State::end) m_req.bodyLeft = 0;
    return state != CChunkedBody::State::malformed;
}

void CHttpTransaction::EndBadFraming(std::string_view sound, bool headerSent) {
    // The data before the bad framing goes when the header went unchanged, then nothing more.
    if (headerSent && !m_editor) SendBody(sound);
    RefuseAnswer(www::kMalformedBodyFormat, headerSent);
}

// Decides how the body is framed on both sides. A chunked answer that also claims Content-Length:
// 10 gives -1 and loses both lines; a browser that reads chunks gets a chunked header again, any
// other a close at the end. Another coding than plain "chunked" is left as it is and ends with the
// close.
int64_t CHttpTransaction::PrepareAnswerHeader(std::string& header, int32_t status) {
    bool noBody = m_req.header.m_method == "HEAD" || status == 204 || status == 304;
    int64_t length = noBody ? 0 : http::GetContentLength(header);
    std::string coding;
    // Framing left from the previous answer must not reach this one, whose header may have no
    // coding at all.
    m_chunks.reset();
    m_chunkOut = false;
    if (!noBody && http::GetHeaderValue("Transfer-Encoding:", header, &coding)) {
        // The coding decides where the body ends; a length beside it would say otherwise.
        length = -1;
        www::RemoveAllHeaderLines("Content-Length:", header);
        // Chunks are taken apart here, so that bad framing never reaches the browser; the data
        // goes on in chunks of our own, or ends with the close.
        if (EqualsNoCase(Trim(coding), "chunked")) {
            m_chunks.emplace();
            www::RemoveAllHeaderLines("Transfer-Encoding:", header);
        }
    }
    // Whether the origin marks the body's end. MakeEditor needs this: chunks toward the browser
    // are worth it only when their last one can vouch for a whole body.
    m_bodyEnds = m_chunks || length > 0;
    if (m_chunks && TakesChunks()) ChunkForBrowser(header);
    m_req.keepAlive = m_req.browserKeepAlive && (length >= 0 || m_chunkOut);
    www::SetAnswerConnection(header, m_req.keepAlive);
    m_browser.NoteAnswer(status, length);
    return length;
}

bool CHttpTransaction::TakesChunks() const {
    return m_req.browserReadsChunks && !m_req.prefetch;
}

void CHttpTransaction::ChunkForBrowser(std::string& header) {
    m_chunkOut = true;
    www::SetAnswerChunked(header);
}

// Adds data to `out` in the browser's framing: as it is, or as one chunk. 300 bytes become a
// 5-byte size line, the data and CR LF, 307 bytes.
void CHttpTransaction::AppendBody(std::string& out, std::string_view data) const {
    if (!m_chunkOut) {
        out.append(data);
        return;
    }
    // An empty chunk would end the body.
    if (data.empty()) return;
    char line[kSizeLineRoom];
    size_t size = SizeLine(data.size(), line);
    out.reserve(out.size() + size + data.size() + 2);
    out.append(line, size).append(data).append("\r\n");
}

void CHttpTransaction::SendBody(std::string_view data) {
    if (data.empty()) return;
    if (!m_chunkOut) return m_browser.Send(data, false);
    // True when `data` is exactly what Unframe just left behind its reserved room. "hello" then
    // gets "5" and CR LF in the last 3 places of the room and CR LF behind it, and 10 bytes go
    // out. Edited text lies elsewhere and takes the copy below.
    if (data.data() == m_unframed.data() + kSizeLineRoom &&
        data.size() == m_unframed.size() - kSizeLineRoom) {
        // Data just unframed goes framed where it lies, without a copy.
        char line[kSizeLineRoom];
        size_t size = SizeLine(data.size(), line);
        m_unframed.replace(kSizeLineRoom - size, size, line, size);
        // The append may move the string's storage, so `data` must not be used after it.
        m_unframed.append("\r\n");
        return m_browser.Send(std::string_view(m_unframed).substr(kSizeLineRoom - size), false);
    }
    m_framed.clear();
    AppendBody(m_framed, data);
    m_browser.Send(m_framed, false);
}

StepResult CHttpTransaction::BeginBody() {
    std::string header = std::move(m_req.head.header);
    m_browser.NoteAnswerBytes(static_cast<int64_t>(m_req.head.rest));
    // Must come before Unframe, which sets bodyLeft to 0 when the last chunk is already among the
    // first bytes.
    if (m_chunks) m_req.bodyLeft = WWWRequest::kToLastChunk;
    std::string_view body;
    if (!Unframe(std::string_view(m_req.answer).substr(m_req.head.end, m_req.head.rest), body)) {
        RefuseAnswer(www::kMalformedBodyFormat);
        return StepResult::answered;
    }
    // A copy, because `body` may be a view of m_req.answer, which is cleared next.
    std::string first(body);
    m_req.answer.clear();
    MakeEditor(header);
    if (m_editor) {
        MoveTo(RequestStage::copyingBody);
        BeginEdited(std::move(header), first);
        // The first bytes may already have ended the request, as unreadable or blocked; nothing
        // more may be sent then.
        if (m_stage == RequestStage::finished) return StepResult::answered;
    } else {
        AppendBody(header, first);
        m_browser.Send(header, true);
        // Chunks have to pass through CopyBody even with no consumer, since a relay would hand the
        // origin's framing on unread.
        if (m_pipeline.WantsPieces() || m_chunks)
            MoveTo(RequestStage::copyingBody);
        else
            RelayBody();
    }
    if (m_req.bodyLeft != 0) return StepResult::wait;
    FinishAnswer(m_req.keepAlive);
    return StepResult::answered;
}

// Must run before the header goes out, as both the editor and this method change it. A body
// declared as 5000 bytes whose editor does not keep the length goes in chunks to a browser that
// reads them and may keep the connection; for any other browser it ends with the close.
void CHttpTransaction::MakeEditor(std::string& header) {
    m_editor = m_steps.MakeEditor(m_req, m_context, header);
    if (!m_editor || m_editor->KeepsLength()) return;
    // A decoded body has lost its length: in chunks when the origin tells its end and the browser
    // reads them, else it ends with the close.
    if (!m_chunkOut && m_bodyEnds && TakesChunks()) ChunkForBrowser(header);
    m_req.keepAlive = m_req.browserKeepAlive && m_chunkOut;
    www::SetAnswerConnection(header, m_req.keepAlive);
}

// The edited text is appended to the same string as the header, so its size is kept to find the
// border again when the text must be framed.
void CHttpTransaction::BeginEdited(std::string header, std::string_view firstBytes) {
    m_heldHeaderSize = header.size();
    m_heldHeader = std::move(header);
    m_headerHeld = true;
    SendEdited(firstBytes);
}

void CHttpTransaction::SendEdited(std::string_view piece) {
    // While the header is held the text goes straight after it, not through a copy.
    std::string& out = m_headerHeld ? m_heldHeader : m_edited;
    if (!m_headerHeld) out.clear();
    m_editor->Edit(piece, out);
    if (m_editor->IsUnreadable()) return RefuseAnswer(www::kUnreadableCodingFormat, !m_headerHeld);
    if (m_editor->IsBlocked()) return EndBlocked();
    if (!m_headerHeld) return SendBody(out);
    // Until the editor lets the header go, the text piles up behind it, and a block can still
    // replace the whole answer with a page.
    if (m_editor->HeaderMayGo()) SendHeldHeader();
}

void CHttpTransaction::SendHeldHeader() {
    m_headerHeld = false;
    std::string held = std::exchange(m_heldHeader, std::string());
    if (!m_chunkOut) return m_browser.Send(held, true);
    // Only the text behind the header may be framed as a chunk, so the two are parted at the
    // remembered size.
    std::string out(held, 0, m_heldHeaderSize);
    AppendBody(out, std::string_view(held).substr(m_heldHeaderSize));
    m_browser.Send(out, true);
}

// With the header still held, the browser gets the banned page instead and sees nothing of the
// answer. Once it went, the answer can only be cut off with a close, and no last chunk is sent.
void CHttpTransaction::EndBlocked() {
    bool headerSent = !m_headerHeld;
    m_heldHeader.clear();
    m_headerHeld = false;
    m_editor.reset();
    MoveTo(RequestStage::finished);
    // Nothing more of this answer is read.
    if (m_origin) m_origin->Finish(true);
    if (headerSent) return m_browser.OnAnswerComplete(false);
    // The page a banned site gets, its bypass form included.
    const CWWWProxy& service = m_context.Service();
    AnswerWhole(www::BannedPage(service.m_sysAdminText, m_req.url, www::OffersBypass(service)), false);
}

// Sends what the editor kept back until the end. A header still held goes now, whether or not the
// editor had released it, since no more text will come.
void CHttpTransaction::FlushEditor() {
    std::unique_ptr<IAnswerEditor> editor = std::move(m_editor);
    std::string out;
    editor->Finish(out);
    if (!m_headerHeld) return SendBody(out);
    m_heldHeader.append(out);
    SendHeldHeader();
}

void CHttpTransaction::RelayBody() {
    // The stage comes first, because OnBodyRelayed ignores counts in any other stage.
    MoveTo(RequestStage::relayingBody);
    if (m_origin) m_origin->RelayRest();
}

void CHttpTransaction::CopyBody() {
    // The two buffers take turns, so that a piece allocates nothing.
    std::string& piece = m_piece;
    // The old piece's storage becomes the next receive buffer.
    piece.swap(m_req.answer);
    m_req.answer.clear();
    if (m_req.bodyLeft >= 0) {
        // Bytes past the declared length belong to nothing.
        piece.resize(
            static_cast<size_t>(std::min<int64_t>(m_req.bodyLeft, static_cast<int64_t>(piece.size()))));
        // With 100 bytes left and 150 received, the piece was cut to 100 and this gives 0, so the
        // answer finishes below.
        m_req.bodyLeft -= static_cast<int64_t>(piece.size());
    }
    m_browser.NoteAnswerBytes(static_cast<int64_t>(piece.size()));
    // Consumers get the bytes as the origin framed them, before chunks are taken apart or the text
    // is edited.
    m_pipeline.Offer(piece);
    std::string_view body;
    if (!Unframe(piece, body)) return EndBadFraming(body, !m_headerHeld);
    if (m_editor) {
        SendEdited(body);
        if (m_stage == RequestStage::finished) return;
    } else {
        SendBody(body);
    }
    if (m_req.bodyLeft == 0)
        FinishAnswer(m_req.keepAlive);
    else if (!m_pipeline.WantsPieces() && !m_editor && !m_chunks)
        RelayBody();  // no reader is left: the rest goes the cheapest way
}

void CHttpTransaction::OnBodyRelayed(int64_t count) {
    if (m_stage != RequestStage::relayingBody) return;
    // Never goes below 0, and -1 stays -1. The answer is not finished here but in OnRelayPaused.
    if (m_req.bodyLeft > 0) m_req.bodyLeft -= std::min<int64_t>(m_req.bodyLeft, count);
    m_browser.NoteAnswerBytes(count);
}

void CHttpTransaction::OnRelayPaused() {
    if (m_stage == RequestStage::relayingBody && m_req.bodyLeft == 0) FinishAnswer(m_req.keepAlive);
}

// Tunnels, finished requests and answers from the cache do not depend on the origin's end. If 40
// declared bytes are missing, bodyLeft is 40 and the browser's connection closes; an end before
// any answer byte closes it too.
void CHttpTransaction::OnAnswerEnd() {
    if (IsRawRelay() || m_stage == RequestStage::finished || m_stage == RequestStage::servingCache) return;
    bool begun = ::IsAnswerBegun(m_stage);
    // What came is the start of a header (anything else was relayed): it must not pass as an answer.
    if (m_stage == RequestStage::awaitingAnswer && !m_req.answer.empty())
        return RefuseAnswer(www::kCutAnswerFormat);
    m_req.answer.clear();
    // A body cut short must reach the browser as a close.
    FinishAnswer(begun && m_req.keepAlive && m_req.bodyLeft <= 0);
}

size_t CHttpTransaction::AnswerHeaderOnly(std::string header, int32_t status) {
    PrepareAnswerHeader(header, status);
    m_browser.Send(header, true);
    // Set before FinishAnswer, so that nothing counts as missing.
    m_req.bodyLeft = 0;
    FinishAnswer(m_req.keepAlive);
    return header.size();
}

// The first piece must hold the whole stored header. Returns the piece's size with its edited
// header but before dechunking and body editing, so not always the bytes sent. A good piece does
// not finish the answer, even when bodyLeft reaches 0.
size_t CHttpTransaction::SendStoredPiece(std::string piece, bool first) {
    size_t headerSize = 0;
    if (first) {
        MoveTo(RequestStage::servingCache);
        int32_t end = std::max(http::FindHeaderEnd(piece), 0);
        std::string header = piece.substr(0, static_cast<size_t>(end));
        // Before the header is edited, so that watchers see it as it was stored.
        WatchStoredAnswer(piece, static_cast<size_t>(end));
        m_req.bodyLeft = PrepareAnswerHeader(header, http::GetStatusCode(header));
        if (m_chunks) m_req.bodyLeft = WWWRequest::kToLastChunk;
        MakeEditor(header);
        piece.replace(0, static_cast<size_t>(end), header);
        headerSize = header.size();
    }
    std::string_view raw = std::string_view(piece).substr(headerSize);
    if (m_req.bodyLeft > 0)
        m_req.bodyLeft -= std::min<int64_t>(m_req.bodyLeft, static_cast<int64_t>(raw.size()));
    m_browser.NoteAnswerBytes(static_cast<int64_t>(raw.size()));
    // The first piece is skipped, because the watchers had it through m_req.answer.
    if (!first) m_pipeline.Offer(piece);
    std::string_view body;
    if (!Unframe(raw, body)) {
        // The first piece's header has not gone yet, so bad framing there still gets an error
        // page.
        EndBadFraming(body, !first && !m_headerHeld);
        return piece.size();
    }
    if (m_editor) {
        if (first)
            BeginEdited(piece.substr(0, headerSize), body);
        else
            SendEdited(body);
    } else if (body.data() == raw.data() && !m_chunkOut) {
        // The body is untouched and needs no framing, so header and body go as they lie.
        m_browser.Send(piece, first);
    } else {
        std::string out(piece, 0, headerSize);
        AppendBody(out, body);
        if (!out.empty()) m_browser.Send(out, first);
    }
    return piece.size();
}

// Lends the stored answer to the watchers through the same fields a fetched one uses, then empties
// them. Without watchers the copy is spared.
void CHttpTransaction::WatchStoredAnswer(std::string_view first, size_t headerEnd) {
    if (m_steps.Of(CHttpSteps::Phase::cachedAnswer).empty()) return;
    m_req.head.end = headerEnd;
    m_req.head.header = first.substr(0, headerEnd);
    m_req.head.status = http::GetStatusCode(m_req.head.header);
    m_req.head.rest = first.size() - headerEnd;
    m_req.answer.assign(first);
    RunSteps(CHttpSteps::Phase::cachedAnswer);
    m_req.answer.clear();
    m_req.head.header.clear();
}

// The order matters: the editor's last text, then the closing chunk, then the stage. A text sent
// after the closing chunk would fall outside the body. A request already finished is left alone,
// so a late second call sends nothing.
void CHttpTransaction::FinishAnswer(bool keepOpen) {
    if (m_stage == RequestStage::finished) return;
    if (m_editor) FlushEditor();
    // The last chunk tells the browser that the body is whole; without it a cut shows.
    if (m_chunkOut && m_req.bodyLeft == 0) m_browser.Send("0\r\n\r\n", false);
    m_browser.NoteAnswerBytes(0);
    MoveTo(RequestStage::finished);
    // A kept connection waits for its next request without the answer's buffers.
    m_piece = std::string();
    m_edited = std::string();
    m_framed = std::string();
    m_unframed = std::string();
    // Each request has an origin of its own: this one is done, and a server that ends its
    // connection would otherwise wait in CLOSE-WAIT for the browser's next request or its close.
    if (m_origin) m_origin->Finish(false);
    // Comes last, when nothing of this answer is left to do here.
    m_browser.OnAnswerComplete(keepOpen);
}

void CHttpTransaction::OnOriginNews() {
    if (m_origin && IsRunning()) m_origin->Resume();
}

// Before the answer has begun, a drained browser holds back no body, so the origin need not be
// woken.
void CHttpTransaction::OnBrowserDrained() {
    if (m_origin && IsAnswerBegun()) m_origin->Resume();
}
