/*
 * Feeds one waiting browser from a fetch that another request owns. Resume takes turns from the
 * table until the browser is busy, nothing is ready or the answer ends, and it must be called
 * again after either kind of pause. If the table says so, the request goes to the server's origin
 * instead, and this object is gone.
 */
#include "engine/http/SharedFetchOrigin.h"

#include <utility>

#include "engine/http/HttpAnswerSink.h"
#include "engine/http/HttpStepContext.h"

void CSharedFetchOrigin::Open(IHttpAnswerSink& transaction) {
    m_transaction = &transaction;
    Resume();
}

void CSharedFetchOrigin::Resume() {
    // The pointer is tested on every round because Release can clear it during a call into the
    // transaction.
    while (m_transaction && m_transaction->IsRunning()) {
        IHttpAnswerSink& transaction = *m_transaction;
        WWWRequest& request = transaction.Request();
        // Tells whether earlier bytes went out, before this round's piece; after the send the
        // transaction is asked again.
        bool begun = transaction.IsAnswerBegun();
        if (!transaction.IsBrowserOpen()) {
            transaction.OnBrowserGone();
            return;
        }
        if (begun && transaction.IsBrowserBusy()) return;  // more follows when the browser took this
        std::string piece;
        bool first = false;
        switch (m_table.Take(*m_tie, piece, first)) {
            case CSharedFetchTable::Turn::wait:
                return;
            case CSharedFetchTable::Turn::data:
                if (first) {
                    request.sharedScans = m_table.ScansOf(*m_tie);
                    // The owner hands the page to the prefetcher: once is enough.
                    request.pageCollected = !request.prefetch && m_table.IsFetchedForBrowser(*m_tie);
                }
                transaction.SendStoredPiece(std::move(piece), first);
                // A body with exactly 0 bytes left ends here, without waiting for the table's
                // complete turn.
                if (transaction.IsAnswerBegun() && request.bodyLeft == 0) {
                    transaction.FinishAnswer(request.keepAlive);
                    return;
                }
                continue;
            // With 500 bytes still owed, or nothing sent at all, the connection is closed even if
            // keepAlive is set.
            case CSharedFetchTable::Turn::complete:
                // A body cut short must reach the browser as a close.
                transaction.FinishAnswer(begun && request.bodyLeft <= 0 && request.keepAlive);
                return;
            case CSharedFetchTable::Turn::cut:
                transaction.FinishAnswer(false);
                return;
            case CSharedFetchTable::Turn::alone:
                return SendOwnRequest(false);
            case CSharedFetchTable::Turn::own:
                return SendOwnRequest(true);
        }
    }
}

void CSharedFetchOrigin::SendOwnRequest(bool owning) {
    IHttpAnswerSink& transaction = *m_transaction;
    // The tie moves into the request, where FeedSharedFetch finds it when the answer comes and
    // feeds the remaining waiters. A request sent alone takes no tie along.
    if (owning) transaction.Request().sharedFetch = std::move(m_tie);
    // Deletes this origin: nothing of it is touched after.
    transaction.PassTo(m_context.TcpOrigin());
}
