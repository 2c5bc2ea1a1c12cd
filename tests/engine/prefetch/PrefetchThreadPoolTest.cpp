// The prefetcher's queue while no worker may take work: it is bounded by its bytes as well as by
// its count, and a browser's page displaces the oldest work rather than being dropped.
#include <gtest/gtest.h>

#include "engine/http/PrefetchPeers.h"
#include "engine/prefetch/PrefetchContext.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "shared/records/HttpHeader.h"

namespace {

// No worker may run, so everything submitted waits in the queue.
class CQueueOnlyContext final : public IPrefetchContext {
  public:
    PrefetchLimits Limits() const override { return {.maxThreads = 0}; }
    bool LoadTextOnly() const override { return false; }
    PrefetchProxy Proxy() const override { return {}; }
    bool IsIdle() const override { return false; }
    bool IsAllowed(const std::string&) const override { return true; }
    bool BlocksAds(const std::string&, const std::string&) const override { return false; }
    bool IsAd(const std::string&, const std::string&, const std::string&) const override { return false; }
    std::optional<std::string> ClientServer(const std::string&) const override { return std::string(); }
    void SetClientServer(const std::string&, const std::string&) override {}
    std::string AddressOf(const std::string&) const override { return {}; }
    bool IsCacheRefused(const std::string&) const override { return false; }
    bool IsPrefetchRefused(const std::string&) const override { return false; }
    bool IsCached(const std::string&) const override { return false; }
    void ReportTask(uint32_t, const std::string&, int32_t) override {}
    CPrefetchPeers& Peers() override { return m_peers; }

  private:
    CPrefetchPeers m_peers;
};

CHttpHeader Request(bool browser) {
    return CHttpHeader(browser
                           ? "GET /page.html HTTP/1.1\r\nHost: site.test\r\n\r\n"
                           : "GET /page.html HTTP/1.1\r\nHost: site.test\r\nDV-Precache-Depth: 1\r\n\r\n");
}

TEST(PrefetchThreadPoolTest, QueuedPagesStayWithinTheByteBound) {
    constexpr size_t kPage = 1 << 20;
    constexpr size_t kFit = CPrefetchThreadPool::kMaxQueuedBytes / kPage;
    // The prefetcher's own pages past the bound are dropped; a browser's push out the oldest.
    for (bool browser : {false, true}) {
        SCOPED_TRACE(browser ? "a browser's pages" : "the prefetcher's own pages");
        CQueueOnlyContext context;
        CPrefetchThreadPool pool(context);
        for (size_t i = 0; i < kFit + 8; ++i)
            pool.SubmitPage(Request(browser), std::string(kPage, 'x'));
        EXPECT_EQ(pool.QueuedCount(), kFit);
        EXPECT_EQ(pool.QueuedBytes(), kFit * kPage);
    }
}

TEST(PrefetchThreadPoolTest, BrowserPageDisplacesOwnPagesAtTheBound) {
    CQueueOnlyContext context;
    CPrefetchThreadPool pool(context);
    constexpr size_t kPage = CPrefetchThreadPool::kMaxQueuedBytes / 4;
    for (int i = 0; i < 4; ++i)
        pool.SubmitPage(Request(false), std::string(kPage, 'x'));
    pool.SubmitPage(Request(false), std::string(kPage, 'x'));  // no room: dropped
    EXPECT_EQ(pool.QueuedBytes(), 4 * kPage);
    pool.SubmitPage(Request(true), std::string(kPage, 'y'));  // room made
    EXPECT_EQ(pool.QueuedCount(), 4u);
    EXPECT_EQ(pool.QueuedBytes(), 4 * kPage);
    // Small work still queues up to the count bound.
    for (size_t i = 0; i < CPrefetchThreadPool::kMaxQueued; ++i)
        pool.QueueRequest("http://site.test/link.html", -1, 0, 0);
    EXPECT_EQ(pool.QueuedCount(), CPrefetchThreadPool::kMaxQueued);
}

}  // namespace
