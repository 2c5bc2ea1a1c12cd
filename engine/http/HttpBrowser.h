// The browser's side of an HTTP transaction: where the answer goes and what the browser connection
// does once it is complete. The connection implements it; tests use a fake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CProxySocket;

class IHttpBrowser {
  public:
    virtual ~IHttpBrowser() = default;

    // Answer bytes; `first`: they begin the answer.
    virtual void Send(std::string_view bytes, bool first) = 0;
    // What was sent has not all reached the browser yet.
    virtual bool HasPendingSend() const = 0;
    // How many bytes of it; a browser that cannot tell counts any as many.
    virtual size_t PendingSendBytes() const { return HasPendingSend() ? SIZE_MAX : 0; }
    virtual bool IsOpen() const = 0;
    // A page of the proxy's own; the connection ends once it went, unless `keepOpen`.
    virtual void SendPage(int32_t status, const std::string& text, bool keepOpen = false) = 0;
    // The page of a failed request: reported to the host and logged first.
    virtual void ReportError(const std::string& text, int32_t error, int32_t status) = 0;
    // To the request's log line.
    virtual void LogText(const std::string& text) = 0;
    // The answer's status and body length (-1: ends with the close), for the request's record.
    virtual void NoteAnswer(int32_t status, int64_t length) = 0;
    // Body bytes of the answer on their way to the browser, for the request's record; its watchers
    // hear of the answer noted before by the next call (0 bytes at the answer's end).
    virtual void NoteAnswerBytes(int64_t count) = 0;
    // The answer is complete; `keepOpen`: the browser's next request may follow.
    virtual void OnAnswerComplete(bool keepOpen) = 0;
    // Bytes the browser sent past its request (a tunnel's first ones).
    virtual std::string TakePending() = 0;
    // The browser's further bytes may come (the request has gone, or the tunnel stands).
    virtual void ResumeReading() = 0;
    // Bytes of the request's body the browser has still to send.
    virtual int64_t RequestBodyLeft() const = 0;
    // The rest of the body comes to the transaction (OnRequestBody) instead of the origin.
    virtual void ReadRequestBody() = 0;
    // What `from` receives goes to the browser through the kernel; false when the browser is gone.
    virtual bool RelayFrom(CProxySocket& from) = 0;
    // A connect failed at once, and the request goes on to its answer (another try, or a page): the
    // connection's end that the failure set is called off, the answer decides it.
    virtual void CallOffEnd() = 0;
    // Nobody takes the rest of the answer: the browser left, and those who shared it too. A
    // connection that read on for them ends.
    virtual void OnAnswerUnwanted() = 0;
};
