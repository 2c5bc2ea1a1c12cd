#include "engine/http/CacheOrigin.h"

#include <utility>

#include "engine/http/HttpBrowser.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/HttpTransaction.h"
#include "engine/services/TrafficTotals.h"

void CCacheOrigin::Open(CHttpTransaction& transaction) {
    m_transaction = &transaction;
    const WWWRequest& request = transaction.Request();
    if (!request.prefetch)
        transaction.Context().Traffic().AddCacheBytesRead(static_cast<uint32_t>(request.text.size()));
    SendPiece(std::exchange(m_first, std::string()));
    Resume();
}

void CCacheOrigin::Resume() {
    while (m_transaction && m_transaction->Stage() == RequestStage::servingCache) {
        CHttpTransaction& transaction = *m_transaction;
        IHttpBrowser& browser = transaction.Browser();
        WWWRequest& request = transaction.Request();
        if (!browser.IsOpen()) {
            transaction.MoveTo(RequestStage::finished);  // the browser is gone
            return;
        }
        // A prefetch only wants the page's start; a copy cut short must reach the browser as a close.
        if (request.bodyLeft == 0 || (request.prefetch && m_piece > 0)) {
            transaction.FinishAnswer(request.bodyLeft == 0 && request.keepAlive);
            return;
        }
        if (browser.HasPendingSend()) return;  // the next piece follows when the browser took these
        std::string piece;
        int current = 1;
        if (m_cache.ServeRequest(request.header, m_piece, &piece, current) != 1 || piece.empty()) {
            transaction.FinishAnswer(false);
            return;
        }
        SendPiece(std::move(piece));
    }
}

void CCacheOrigin::SendPiece(std::string piece) {
    CHttpTransaction& transaction = *m_transaction;
    size_t sent = transaction.SendStoredPiece(std::move(piece), m_piece == 0);
    transaction.Context().Traffic().CountCacheBytesSent(static_cast<uint32_t>(sent),
                                                        transaction.Request().prefetch);
    ++m_piece;
}
