// The answer-side step that hands fetched HTML pages to the prefetcher: a page a browser asked for,
// or one the prefetcher fetched itself, is read as it passes (up to a cap) and submitted for link
// scanning once it has come whole.
#pragma once

#include "engine/http/RequestStep.h"

class CPrefetchThreadPool;
class IPrefetchContext;

class CollectPrefetchPage final : public RequestStep {
  public:
    // Only this much of a page is scanned.
    static constexpr size_t kMaxPage = 1 << 20;

    CollectPrefetchPage(CPrefetchThreadPool& pool, IPrefetchContext& context)
        : m_pool(pool), m_context(context) {}
    StepResult Run(WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) const override;

  private:
    CPrefetchThreadPool& m_pool;
    IPrefetchContext& m_context;
};
