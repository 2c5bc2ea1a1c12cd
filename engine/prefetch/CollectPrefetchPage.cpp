/*
 * Copies HTML pages as they pass through the proxy and gives them to the prefetch pool for link
 * scanning. Run picks the pages, feeds a collector the body bytes that came with the header and
 * registers it with the responder. Later pieces arrive through OnPiece, and OnEnd submits the
 * page. Run returns proceed in every case, so a page that isn't wanted just goes on uncollected.
 */
#include "engine/prefetch/CollectPrefetchPage.h"

#include <algorithm>
#include <memory>

#include "engine/http/AnswerConsumer.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/WWWRequest.h"
#include "engine/prefetch/PrefetchContext.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "platform/Format.h"

namespace {

class CPageCollector final : public IAnswerConsumer {
  public:
    // A `length` of zero or less reserves nothing, and a huge one reserves no more than kMaxPage,
    // whatever the server claims.
    CPageCollector(CPrefetchThreadPool& pool, const CHttpHeader& request, int64_t length)
        : m_pool(pool), m_request(request) {
        // Grown piece by piece, a large page would be copied and its memory faulted in again at
        // every doubling.
        if (length > 0)
            m_body.reserve(static_cast<size_t>(std::min<int64_t>(length, CollectPrefetchPage::kMaxPage)));
    }

    bool OnPiece(std::string_view piece) override {
        // Can't wrap around, since the body never grows past kMaxPage. The result is false once
        // the cap is reached and no more is needed.
        size_t room = CollectPrefetchPage::kMaxPage - m_body.size();
        m_body.append(piece.substr(0, room));
        return m_body.size() < CollectPrefetchPage::kMaxPage;
    }
    void OnEnd(bool whole) override {
        // A page that filled the cap is submitted even if the answer broke off later; a shorter
        // one that broke off is dropped.
        if (whole || m_body.size() >= CollectPrefetchPage::kMaxPage)
            m_pool.SubmitPage(m_request, std::move(m_body));
    }

  private:
    CPrefetchThreadPool& m_pool;
    CHttpHeader m_request;
    std::string m_body;
};

bool IsPlainHtml(const AnswerHead& head) {
    CHttpHeader answer(head.header);
    // The leading newline ties the match to the start of a header line. An encoded body can't be
    // scanned as text.
    return (answer.m_contentTypeFlags & HTTP_CONTENT_HTML) != 0 &&
           http::FindNoCase(head.header, "\nContent-Encoding:") == std::string::npos;
}

}  // namespace

StepResult CollectPrefetchPage::Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const {
    // Only http: pages: the links of an ftp:// listing would go to its FTP server as HTTP.
    if (request.head.status != 200 || !EqualsNoCase(request.header.m_method, "GET") ||
        request.pageCollected || request.kind != TargetKind::http)
        return StepResult::proceed;
    // The limits decide only for pages that were not fetched by the prefetcher.
    if (!request.prefetch) {
        PrefetchLimits limits = m_context.Limits();
        if (limits.off || limits.precacheDepth <= 0) return StepResult::proceed;
    }
    if (!IsPlainHtml(request.head)) return StepResult::proceed;
    auto collector =
        std::make_unique<CPageCollector>(m_pool, request.header, http::GetContentLength(request.head.header));
    std::string_view answer = request.answer;
    // This part of the body is already in the buffer and must reach the collector before any later
    // piece.
    bool reading = collector->OnPiece(answer.substr(request.head.end, request.head.rest));
    responder.AddConsumer(std::move(collector), reading);
    return StepResult::proceed;
}
