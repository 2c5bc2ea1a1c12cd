// The cache as an origin: a stored answer goes to the browser piece by piece, as fast as the
// browser takes it, its header rebuilt by the cache and edited for this browser.
#pragma once

#include <cstdint>
#include <string>

#include "engine/http/HttpOrigin.h"

class CHttpCache;
class CTrafficTotals;

class CCacheOrigin final : public IHttpOrigin {
  public:
    // `first`: the stored answer's first piece, as the cache served it.
    CCacheOrigin(CHttpCache& cache, CTrafficTotals& traffic, std::string first)
        : m_cache(cache), m_traffic(traffic), m_first(std::move(first)) {}

    void Open(IHttpAnswerSink& transaction) override;
    // The next pieces, while the browser takes them.
    void Resume() override;
    // Every piece passes here anyway.
    void RelayRest() override {}
    void Finish(bool) override {}
    void Release() override { m_transaction = nullptr; }
    std::string PeerAddress() override { return {}; }

  private:
    void SendPiece(std::string piece);

    CHttpCache& m_cache;
    CTrafficTotals& m_traffic;
    std::string m_first;
    IHttpAnswerSink* m_transaction = nullptr;
    int32_t m_piece = 0;  // the next piece served
};
