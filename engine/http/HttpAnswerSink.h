// The transaction as its origin sees it: the request to answer, what the transaction wants now,
// and where the answer goes (its header and body pieces, its end, a failure). The origin learns
// nothing of the browser but whether it still takes bytes; the stage is the transaction's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/http/WWWRequest.h"

class CProxySocket;
class IHttpOrigin;

class IHttpAnswerSink {
  public:
    virtual ~IHttpAnswerSink() = default;

    // The request being answered; the origin appends what it reads to its `answer`.
    virtual WWWRequest& Request() = 0;

    // Not idle or finished: the answer is still wanted.
    virtual bool IsRunning() const = 0;
    // The answer's header went to the browser and its body is under way.
    virtual bool IsAnswerBegun() const = 0;
    // Connected with the request sent: the browser's further bytes may follow.
    virtual bool IsRequestSent() const = 0;
    // Between the connect and the answer's end: answered bytes are taken (OnAnswerBytes).
    virtual bool WantsAnswerBytes() const = 0;
    // Raw bytes both ways until either side closes (a tunnel).
    virtual bool IsRawRelay() const = 0;
    // The rest of the body goes the origin's cheapest way (RelayRest came).
    virtual bool IsRelayingBody() const = 0;
    // A stored answer is served piece by piece (SendStoredPiece).
    virtual bool IsServingStored() const = 0;
    // The answer's readers hold the origin back for now.
    virtual bool HoldsBackAnswer() const = 0;
    // Others share this answer: it is read to its end even when the browser has left.
    virtual bool ReadsForOthers() const = 0;
    // The body passes through a changer: each piece is a turn's work.
    virtual bool ScansBody() const = 0;
    // The browser is still there, and what it has not taken yet of what it was sent.
    virtual bool IsBrowserOpen() const = 0;
    virtual bool IsBrowserBusy() const = 0;
    virtual size_t BrowserBacklog() const = 0;

    // Connected with the request sent: the answer is awaited (or the tunnel stands).
    virtual void OnOriginConnected() = 0;
    // Bytes were added to Request().answer: the header, then pieces of the body.
    virtual void OnAnswerBytes() = 0;
    // A piece of a stored answer, its header with the first; the bytes sent.
    virtual size_t SendStoredPiece(std::string piece, bool first) = 0;
    // Body bytes the kernel relay moved to the browser.
    virtual void OnBodyRelayed(int64_t count) = 0;
    // After the relay: an answer whose body is all there is complete, though the origin stays.
    virtual void OnRelayPaused() = 0;
    // The origin ended its answer by closing.
    virtual void OnAnswerEnd() = 0;
    // The answer is complete; `keepOpen`: the browser's connection stays for its next request.
    virtual void FinishAnswer(bool keepOpen) = 0;
    // The browser left: nothing more of the answer goes.
    virtual void OnBrowserGone() = 0;
    // The connect failed at once and the request goes on (another try, or a page): the failure does
    // not end the browser's connection.
    virtual void OnConnectFailedAtOnce() = 0;
    // The browser and those sharing the answer left: nobody takes the rest.
    virtual void OnAnswerUnwanted() = 0;
    // No answer came: the browser gets a page (`AnswerWithError`: reported and logged first).
    virtual void AnswerWithPage(int32_t status, const std::string& text) = 0;
    virtual void AnswerWithError(const std::string& text, int32_t error, int32_t status = 503) = 0;
    // To the request's log line.
    virtual void LogText(const std::string& text) = 0;
    // A direct CONNECT's tunnel stands: the browser learns it, and the bytes it sent ahead go to
    // the origin (SendRequestBytes).
    virtual void OpenTunnel() = 0;
    // What `from` receives goes to the browser through the kernel; false when the browser is gone.
    virtual bool RelayToBrowser(CProxySocket& from) = 0;
    // The request goes to `origin` instead; this origin is let go (deleted when the transaction
    // owned it).
    virtual void PassTo(IHttpOrigin& origin) = 0;
    // The origin goes away: nothing more is asked of it.
    virtual void ForgetOrigin(IHttpOrigin& origin) = 0;
};
