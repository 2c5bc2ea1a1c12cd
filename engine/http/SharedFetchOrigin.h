// A waiter's side of a shared fetch, as its transaction's origin: the owner's answer goes to this
// browser as fast as it takes it. When the owner gives up before any of it went, or the answer is
// one user's, the request goes to the server itself (owning the fetch in the first case).
#pragma once

#include <memory>
#include <string>

#include "engine/http/HttpOrigin.h"
#include "engine/http/SharedFetchTable.h"

class IHttpStepContext;

class CSharedFetchOrigin final : public IHttpOrigin {
  public:
    // `context` gives the server's origin should the request go there.
    CSharedFetchOrigin(CSharedFetchTable& table, IHttpStepContext& context,
                       std::shared_ptr<SharedFetchTie> tie)
        : m_table(table), m_context(context), m_tie(std::move(tie)) {}

    void Open(IHttpAnswerSink& transaction) override;
    // News from the fetch, or the browser took what it was sent.
    void Resume() override;
    void RelayRest() override {}
    void Finish(bool) override {}
    void Release() override { m_transaction = nullptr; }
    std::string PeerAddress() override { return {}; }

  private:
    // The request goes to the server; this origin is deleted on the way.
    void SendOwnRequest(bool owning);

    CSharedFetchTable& m_table;
    IHttpStepContext& m_context;
    std::shared_ptr<SharedFetchTie> m_tie;
    IHttpAnswerSink* m_transaction = nullptr;
};
