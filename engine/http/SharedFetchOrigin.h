// A waiter's side of a shared fetch, as its transaction's origin: the owner's answer goes to this
// browser as fast as it takes it. When the owner gives up before any of it went, or the answer is
// one user's, the request goes to the server itself (owning the fetch in the first case).
#pragma once

#include <memory>
#include <string>

#include "engine/http/HttpOrigin.h"
#include "engine/http/SharedFetchTable.h"

class CSharedFetchOrigin final : public IHttpOrigin {
  public:
    CSharedFetchOrigin(CSharedFetchTable& table, std::shared_ptr<SharedFetchTie> tie)
        : m_table(table), m_tie(std::move(tie)) {}

    void Open(CHttpTransaction& transaction) override;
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
    std::shared_ptr<SharedFetchTie> m_tie;
    CHttpTransaction* m_transaction = nullptr;
};
