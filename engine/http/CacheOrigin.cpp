/*
 * Feeds a stored answer to the browser from the cache. Open sends the piece already fetched, then
 * Resume serves further ones by number until the body is done, the browser is busy or the copy
 * gives out. It is called again to go on, with m_piece holding the place.
 */
#include "engine/http/CacheOrigin.h"

#include <utility>

#include "engine/http/HttpAnswerSink.h"
#include "engine/http/HttpCache.h"
#include "engine/services/TrafficTotals.h"

void CCacheOrigin::Open(IHttpAnswerSink& transaction) {
    m_transaction = &transaction;
    const WWWRequest& request = transaction.Request();
    if (!request.prefetch) m_traffic.AddCacheBytesRead(static_cast<uint32_t>(request.text.size()));
    SendPiece(std::exchange(m_first, std::string()));
    Resume();
}

void CCacheOrigin::Resume() {
    // Checked anew each round, since Release clears m_transaction and the answer may have ended
    // during a send.
    while (m_transaction && m_transaction->IsServingStored()) {
        IHttpAnswerSink& transaction = *m_transaction;
        WWWRequest& request = transaction.Request();
        if (!transaction.IsBrowserOpen()) {
            transaction.OnBrowserGone();
            return;
        }
        // A prefetch only wants the page's start; a copy cut short must reach the browser as a close.
        if (request.bodyLeft == 0 || (request.prefetch && m_piece > 0)) {
            transaction.FinishAnswer(request.bodyLeft == 0 && request.keepAlive);
            return;
        }
        if (transaction.IsBrowserBusy()) return;  // the next piece follows when the browser took these
        std::string piece;
        int current = 1;
        if (m_cache.ServeRequest(request.header, m_piece, &piece, current) != 1 || piece.empty()) {
            // No further piece although the body was not counted down to 0: the connection is not
            // kept.
            transaction.FinishAnswer(false);
            return;
        }
        SendPiece(std::move(piece));
    }
}

void CCacheOrigin::SendPiece(std::string piece) {
    IHttpAnswerSink& transaction = *m_transaction;
    // The flag marks piece 0, so m_piece may only be raised after the send.
    size_t sent = transaction.SendStoredPiece(std::move(piece), m_piece == 0);
    m_traffic.CountCacheBytesSent(static_cast<uint32_t>(sent), transaction.Request().prefetch);
    ++m_piece;
}
