// One browser connection of the HTTP proxy. It admits each request the browser side gathered
// (login, announcement, numbering), runs it as a transaction of its own with a fresh server side
// as the TCP origin, and once the answer has gone out either serves the browser's next request or
// ends the connection. It is the browser's side of its transactions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/http/GeneratedPage.h"
#include "engine/http/HttpBrowser.h"
#include "engine/services/ProxyConnection.h"

class CHttpTransaction;
class CWWWClientSocket;
class CWWWServerSocket;
class CWWWProxy;
class CWWWProxyService;
class CWWWStepContext;

class CWWWProxyConnection : public CProxyConnection, public IHttpBrowser {
  public:
    explicit CWWWProxyConnection(CProxyConnectionThread* thread);
    // The transaction goes before the sockets it knows.
    ~CWWWProxyConnection() override;

    CWWWClientSocket* Client() const;
    CWWWServerSocket* Server() const;
    CWWWProxyService* Service() const;
    CWWWProxy* Record() const;
    // The request in progress, or the last one; null before the first.
    CHttpTransaction* Transaction() const { return m_transaction.get(); }

    // `data` starts with a whole request header: the request is admitted and run. Returns the bytes
    // taken (the header and the part of its body that came with it), -1 when the connection ends.
    int OnRequestData(const char* data, int length);
    // The answer is complete; `keepOpen`: the browser gets another request.
    void OnAnswerComplete(bool keepOpen) override;
    // The browser side has sent everything it held.
    void OnClientDrained();
    // On the worker's loop, after the answer before went out.
    void ServeNextRequest();
    // The shared fetch the request waits on has news; the waiters of the one it owns took chunks.
    void OnSharedFetchNews();
    void ReadOnForWaiters();
    // The browser left while others share the answer: the server side reads on for them.
    bool KeepsReadingForOthers();
    // A cancelled request whose answer others share: its browser is cut off, and its row goes.
    bool CancelForOthers() override;
    // One of the names the waiting request needs has been resolved ahead.
    void OnNameResolved() override;
    void NoticeIfDue(DWORD now) override;
    bool AnswerIdleTimeOut() override;
    bool GetNoticeDeadline(DWORD& deadline) const override;

    // Sends a page of the proxy's own (booked as answered by the proxy) and ends the browser
    // connection once it has gone, unless `keepOpen`.
    void SendPage(int32_t status, const std::string& text, bool keepOpen = false) override;
    // The page of a failed request: reported to the host, logged, sent with its status.
    void ReportError(const std::string& text, int32_t error, int32_t status) override;

    // The rest of the browser's side of a transaction.
    void Send(std::string_view bytes, bool first) override;
    bool HasPendingSend() const override;
    size_t PendingSendBytes() const override;
    bool IsOpen() const override;
    void LogText(const std::string& text) override;
    void NoteAnswer(int32_t status, int64_t length) override;
    void NoteAnswerBytes(int64_t count) override;
    std::string TakePending() override;
    void ResumeReading() override;
    int64_t RequestBodyLeft() const override;
    void ReadRequestBody() override;
    bool RelayFrom(CProxySocket& from) override;
    void CallOffEnd() override { m_endDeadline = 0; }
    void OnAnswerUnwanted() override;
    // Body bytes the browser side read for the transaction.
    void OnRequestBody(std::string_view bytes);

    // The service wants a login and the user has none (the engine's own fetches need none).
    bool IsLoginRequired() const;

  private:
    // A request of the engine's prefetcher for a browser is judged as that browser's machine.
    void ActForBrowser(const CHttpHeader& request);
    // The server side of the next request: the used one is closed and replaced.
    CWWWServerSocket* FreshServerSocket();
    // Has the names the request will look up (its target's, an upstream proxy's) resolved on a
    // resolver thread, so that the loop does not wait for them; false when none needs resolving.
    bool ResolveNamesAhead(const std::string& header);

    // Watchers hear of an answer's status and length with its first body bytes, of its progress
    // a few times a second, and of its last byte.
    static constexpr DWORD kProgressEveryMs = 250;
    // While reading waits for lagging waiters, how often the wait is looked at again.
    static constexpr DWORD kWaitersLookEveryMs = 1000;

    void SendProgress(DWORD now);
    // The origin's reading waits for the browsers sharing the answer, since `since`.
    bool IsHeldForWaiters(DWORD& since) const;

    enum class AfterDrain { nothing, nextRequest, close };
    AfterDrain m_afterDrain = AfterDrain::nothing;
    bool m_firstRequest = true;
    // A request held until its names are in.
    std::string m_heldBody;
    int m_namesLeft = 0;
    bool m_answerNoticeDue = false;
    // A count was held back by the rate: it goes at the next look past it.
    bool m_progressHeld = false;
    int32_t m_noticedBytes = 0;
    DWORD m_lastProgressNotice = 0;
    std::unique_ptr<CWWWStepContext> m_stepContext;
    std::unique_ptr<CHttpTransaction> m_transaction;
};
