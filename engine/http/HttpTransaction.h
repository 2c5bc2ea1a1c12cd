// One HTTP request on a browser connection, from its header to the end of its answer: the request
// and its stage, the steps of its service, the origin that answers it and the way the answer's
// body goes (its consumers, then the browser). A kept-alive connection gets a new transaction for
// each request. The transaction knows the origin only as IHttpOrigin, the service only as its
// narrow step context and the browser only as IHttpBrowser; the origin knows it only as
// IHttpAnswerSink.
//
// The stage changes only by MoveTo, inside; leaving the running stages tells the body's consumers the
// request's end (whole when the answer's header went and its body is done).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/http/AnswerPipeline.h"
#include "engine/http/ChunkedBody.h"
#include "engine/http/HttpAnswerSink.h"
#include "engine/http/HttpOrigin.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpSteps.h"
#include "engine/http/WWWRequest.h"

class IHttpBrowser;
class IHttpStepContext;

class CHttpTransaction final : public IHttpResponder, public IHttpAnswerSink {
  public:
    // An answer header larger than this is relayed as it stands, ending with the close.
    static constexpr size_t kMaxAnswerHeaderBytes = 64 * 1024;
    // A chunk size line at most: sixteen hex digits and the line end.
    static constexpr size_t kSizeLineRoom = 18;

    CHttpTransaction(const CHttpSteps& steps, IHttpStepContext& context, IHttpBrowser& browser);
    // An answer still under way ends here; the origin learns that it is let go.
    ~CHttpTransaction() override;
    CHttpTransaction(const CHttpTransaction&) = delete;
    CHttpTransaction& operator=(const CHttpTransaction&) = delete;

    // The admission steps on the request's header text and its check; false when the request was
    // answered there.
    bool Admit(std::string header, const http::HeaderCheck& check);
    // Runs the admitted request with the first bytes of its body.
    void Start(std::string body);

    WWWRequest& Request() override { return m_req; }
    const WWWRequest& Request() const { return m_req; }
    RequestStage Stage() const { return m_stage; }
    IHttpStepContext& Context() { return m_context; }
    // Raw bytes both ways until either side closes (a tunnel).
    bool IsRawRelay() const override { return m_stage == RequestStage::tunnel || m_req.IsUpstreamTunnel(); }
    // The answer's header went to the browser and its body is under way.
    bool IsAnswerBegun() const override;
    // Not idle or finished: a step or the origin is at work.
    bool IsRunning() const override;
    // Others share this answer: it is read to its end even when the browser has left.
    bool ReadsForOthers() const override {
        return m_stage == RequestStage::copyingBody && m_pipeline.ReadsForOthers();
    }
    // The connection's idle time-out came: the origin may answer it (IHttpOrigin).
    bool AnswerIdleTimeOut();

    // IHttpResponder, for the steps.
    void AnswerWithPage(int32_t status, const std::string& text) override;
    void AnswerWithError(const std::string& text, int32_t error, int32_t status = 503) override;
    void ServePage(int32_t status, const std::string& text) override;
    void AnswerWhole(std::string answer, bool mayKeepOpen) override;
    StepResult ReadRequestBody(size_t limit) override;
    std::string OriginAddress() override;
    void AnswerFrom(IHttpOrigin& origin) override;
    void AnswerFrom(std::unique_ptr<IHttpOrigin> origin) override;
    size_t AnswerHeaderOnly(std::string header, int32_t status) override;
    void AddConsumer(std::unique_ptr<IAnswerConsumer> consumer, bool reading) override;
    int64_t PrepareAnswerHeader(std::string& header, int32_t status) override;
    StepResult BeginBody() override;

    // The browser's side.
    // The browser took what it was sent.
    void OnBrowserDrained();
    // More of the request's body that a step asked for.
    void OnRequestBody(std::string_view bytes);
    // A tunnel to the origin stands: raw bytes go both ways.
    bool RelaysRaw() const { return m_origin && IsRawRelay(); }
    // The request went and its origin takes the browser's further bytes now.
    bool TakesRequestBytes() const { return m_origin && IsRequestSent() && m_origin->TakesRequestBytes(); }
    // The rest of the request's body, to the origin.
    void ForwardRequestBytes(std::string_view bytes);
    // What the browser's `socket` receives goes to the origin through the kernel; false while the
    // request has not gone.
    bool RelayFromBrowser(CProxySocket& socket);
    // The origin has news for the request (a shared fetch's chunks or end, or its turn).
    void OnOriginNews();
    // The origin's reading waits for the browsers sharing the answer (IHttpOrigin).
    bool IsOriginHeldForWaiters(DWORD& since) const { return m_origin && m_origin->IsHeldForWaiters(since); }
    void ReadOnForWaiters() {
        if (m_origin) m_origin->ReadOnForWaiters();
    }

  private:
    // IHttpAnswerSink, for the origin.
    bool IsRequestSent() const override;
    bool WantsAnswerBytes() const override {
        return m_stage == RequestStage::awaitingAnswer || m_stage == RequestStage::copyingBody;
    }
    bool IsRelayingBody() const override { return m_stage == RequestStage::relayingBody; }
    bool IsServingStored() const override { return m_stage == RequestStage::servingCache; }
    bool HoldsBackAnswer() const override { return m_pipeline.IsFull(); }
    bool ScansBody() const override { return m_editor != nullptr; }
    bool IsBrowserOpen() const override;
    bool IsBrowserBusy() const override;
    size_t BrowserBacklog() const override;
    void OnOriginConnected() override;
    void OnAnswerBytes() override;
    size_t SendStoredPiece(std::string piece, bool first) override;
    void OnBodyRelayed(int64_t count) override;
    void OnRelayPaused() override;
    void OnAnswerEnd() override;
    void FinishAnswer(bool keepOpen) override;
    void OnBrowserGone() override;
    void OnConnectFailedAtOnce() override;
    void OnAnswerUnwanted() override;
    void LogText(const std::string& text) override;
    void OpenTunnel() override;
    bool RelayToBrowser(CProxySocket& from) override;
    void PassTo(IHttpOrigin& origin) override;
    void ForgetOrigin(IHttpOrigin& origin) override;

    // The stage's one place of change.
    void MoveTo(RequestStage next);
    // From step `from` on; a step that waits is noted so that the rest can follow.
    StepResult RunSteps(CHttpSteps::Phase phase, size_t from = 0);
    void LetOriginGo();
    void TakeAnswerHeader();
    // Bytes that are no answer header we can read: relayed as they stand, ending with the close.
    void RelayUnreadableAnswer();
    // An answer that could be read more than one way, cut short in its header or framed wrong:
    // the origin is dropped and the browser gets the bad-gateway page `format` tells of, or, when
    // `headerSent`, the connection ends with what went.
    void RefuseAnswer(const char* format, bool headerSent = false);
    // The body bytes as the browser gets them: without their chunk framing when they had one (its
    // end ends the body). False when the framing is malformed.
    bool Unframe(std::string_view raw, std::string_view& body);
    // The chunk framing went wrong after the data bytes `sound`.
    void EndBadFraming(std::string_view sound, bool headerSent);
    // The gathered body bytes to the consumers, then to the browser.
    void CopyBody();
    // The rest of the body goes the origin's cheapest way.
    void RelayBody();
    // The cached-answer steps see the stored answer's header and first piece, and may read on.
    void WatchStoredAnswer(std::string_view first, size_t headerEnd);
    // The browser reads a chunked body (HTTP/1.1), so that its answer may go so.
    bool TakesChunks() const;
    // The body goes to the browser in chunks of our own: it shows where it is whole.
    void ChunkForBrowser(std::string& header);
    // Body bytes as the browser gets them, a chunk of their own when it gets chunks.
    void AppendBody(std::string& out, std::string_view data) const;
    void SendBody(std::string_view data);
    // The changer of the body for the browser's `header`, which it may edit.
    void MakeEditor(std::string& header);
    // With a changer of the body: the header waits for it, the body passes through it.
    void BeginEdited(std::string header, std::string_view firstBytes);
    void SendEdited(std::string_view piece);
    // The held header goes with the text held after it.
    void SendHeldHeader();
    // The page is blocked: a page of our own while the header has not gone, else the connection
    // ends with what went.
    void EndBlocked();
    // What the changer still holds goes, once the answer is complete.
    void FlushEditor();

    const CHttpSteps& m_steps;
    IHttpStepContext& m_context;
    IHttpBrowser& m_browser;
    RequestStage m_stage = RequestStage::idle;
    WWWRequest m_req;
    IHttpOrigin* m_origin = nullptr;
    std::unique_ptr<IHttpOrigin> m_ownOrigin;
    CAnswerPipeline m_pipeline;
    std::unique_ptr<IAnswerEditor> m_editor;
    std::optional<CChunkedBody> m_chunks;  // the body's chunk framing, taken off as it passes
    // The data bytes of the raw piece at hand, after room for their size line.
    std::string m_unframed;
    std::string m_heldHeader;     // the header and text the changer holds back
    std::string m_piece;          // the body piece at hand
    std::string m_edited;         // what the changer made of it
    std::string m_framed;         // a piece framed as a chunk for the browser
    size_t m_heldHeaderSize = 0;  // where the held text begins
    bool m_headerHeld = false;
    bool m_bodyEnds = false;  // the origin tells where its body ends: a length or chunks
    bool m_chunkOut = false;  // the browser gets the body in chunks of our own
    // A step waits for the request's body; the request side goes on from m_resumeAt.
    bool m_bodyWanted = false;
    bool m_askingForBody = false;
    size_t m_resumeAt = 0;
};
