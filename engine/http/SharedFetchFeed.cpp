/*
 * Copies the owner's answer into the shared table for the waiters. The constructor adds the header
 * and the body bytes that came with it, so these precede every later piece; at the end the fetch
 * is completed before the owner's tie leaves it.
 */
#include "engine/http/SharedFetchFeed.h"

#include <utility>

CSharedFetchFeed::CSharedFetchFeed(CSharedFetchTable& table, std::shared_ptr<SharedFetchTie> tie,
                                   std::string_view head)
    : m_table(table), m_tie(std::move(tie)) {
    m_table.AddChunk(*m_tie, head);
}

bool CSharedFetchFeed::OnPiece(std::string_view piece) {
    m_table.AddChunk(*m_tie, piece);
    return true;
}

void CSharedFetchFeed::OnEnd(bool whole) {
    m_table.Complete(*m_tie, whole);
    m_tie->Leave();
}
