// Where a transaction's answer comes from: a server over TCP (direct or through an upstream
// proxy), the cache, and whatever else can answer a request. The origin hands the answer to its
// transaction through IHttpAnswerSink; the transaction never asks what the origin is.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

class CProxySocket;
class IHttpAnswerSink;

class IHttpOrigin {
  public:
    virtual ~IHttpOrigin() = default;
    // Begins answering the transaction's request (a connect and the request sent, or a copy served).
    virtual void Open(IHttpAnswerSink& sink) = 0;
    // The browser took what it was sent: more of the answer may follow.
    virtual void Resume() = 0;
    // No consumer wants the rest of the body: it goes to the browser the cheapest way.
    virtual void RelayRest() = 0;
    // The answer is complete or given up: the origin lets its resources go. `drop`: the answer
    // could not be read, and nothing more may be taken from where it came.
    virtual void Finish(bool drop) = 0;
    // The transaction ends or moved to another origin: nothing more goes to it.
    virtual void Release() = 0;
    // The address the answer comes from; empty when it is no server's.
    virtual std::string PeerAddress() = 0;
    // The browser connection's idle time-out came while the answer is awaited. True when the
    // origin answered the request itself (and let its server go); false and the connection ends.
    virtual bool AnswerIdleTimeOut() { return false; }
    // Bytes of the request that follow its header, once the request went (the rest of its body, a
    // tunnel's bytes).
    virtual void SendRequestBytes(std::string_view bytes) { (void)bytes; }
    // More of the request's bytes may go now: what went before has been sent.
    virtual bool TakesRequestBytes() const { return false; }
    // What the browser's `socket` receives goes on through the kernel (a tunnel); false when the
    // origin cannot carry it.
    virtual bool RelayFromBrowser(CProxySocket& socket) {
        (void)socket;
        return false;
    }
    // Reading waits for the browsers sharing the answer, since `since` (GetTickCount); false when it
    // does not.
    virtual bool IsHeldForWaiters(DWORD& since) const {
        (void)since;
        return false;
    }
    // Those browsers took some of the answer, or one was let go: reading goes on if it waited.
    virtual void ReadOnForWaiters() {}
};
