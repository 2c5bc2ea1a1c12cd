// The owner's side of a shared fetch: each piece of the answer's body is copied into the fetch for
// its waiters, and the answer's end tells them. It holds the origin back while they lag, for a
// while only: the table lets go of a waiter that lags too long.
#pragma once

#include <memory>
#include <string_view>

#include "engine/http/AnswerConsumer.h"
#include "engine/http/SharedFetchTable.h"

class CSharedFetchFeed final : public IAnswerConsumer {
  public:
    // `head`: the answer's header as the origin sent it, with the body bytes that came along.
    CSharedFetchFeed(CSharedFetchTable& table, std::shared_ptr<SharedFetchTie> tie, std::string_view head);

    bool OnPiece(std::string_view piece) override;
    void OnEnd(bool whole) override;
    bool IsFull() override { return m_table.IsFull(*m_tie); }
    bool ReadsForOthers() override { return m_table.WaitersHaveData(*m_tie); }

  private:
    CSharedFetchTable& m_table;
    std::shared_ptr<SharedFetchTie> m_tie;
};
