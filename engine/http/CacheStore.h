// The cache's reader of an answer body: it offers the cache the origin's header with the body's
// first bytes, then each piece, and tells it the transfer's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/AnswerConsumer.h"
#include "shared/records/HttpHeader.h"

class CHttpCache;

class CCacheStore final : public IAnswerConsumer {
  public:
    // `request` (the transaction's, which outlives this store) keys the entry; `originHeader` is
    // the answer's header as the origin sent it, `peer` the address it came from.
    CCacheStore(CHttpCache& cache, CHttpHeader& request, std::string_view originHeader,
                const std::string& peer);

    bool OnPiece(std::string_view piece) override;
    void OnEnd(bool whole) override;

  private:
    enum class Take {
        taking,   // the pieces are offered
        stopped,  // the cache wanted no more: the transfer's end is still reported
        refused,  // refused as another transfer's or an older answer: its end is not this one's
    };

    CHttpCache& m_cache;
    CHttpHeader& m_request;
    CHttpHeader m_response;  // parsed once
    int32_t m_piece = 0;
    Take m_take = Take::taking;
};
