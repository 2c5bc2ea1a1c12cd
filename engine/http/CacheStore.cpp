#include "engine/http/CacheStore.h"

#include "engine/http/HttpCache.h"

CCacheStore::CCacheStore(CHttpCache& cache, CHttpHeader& request, std::string_view originHeader,
                         const std::string& peer)
    : m_cache(cache), m_request(request) {
    m_response.Reset(originHeader);
    m_response.m_serverAddress = peer;
}

bool CCacheStore::OnPiece(std::string_view piece) {
    m_response.SetBody(std::string(piece), m_piece++);
    int reason = m_cache.StoreResponse(m_request, m_response);
    m_response.m_body.clear();
    if (reason == CHttpCache::kStored) return true;
    m_take = reason == CHttpCache::kRefusedByEntry ? Take::refused : Take::stopped;
    return false;
}

void CCacheStore::OnEnd(bool whole) {
    // An answer refused as not its own leaves the entry to the transfer that owns it.
    if (m_take != Take::refused) m_cache.FinishRequest(m_request, whole);
}
