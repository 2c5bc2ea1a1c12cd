// One shared fetch driven from several threads at once, as the owner's and the waiters' loops do:
// every waiter gets the whole answer in order, a lagging waiter holds the owner back without
// stalling it for good, and a waiter that leaves mid-answer lets the others finish.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/http/SharedFetchTable.h"

namespace {

using namespace std::chrono_literals;

// A thread's message queue, reduced to "something was posted".
class Inbox {
  public:
    void Post() {
        std::lock_guard lock(m_lock);
        ++m_news;
        m_ready.notify_one();
    }
    // False when nothing came for a long while: the post was lost.
    bool Wait() {
        std::unique_lock lock(m_lock);
        bool came = m_ready.wait_for(lock, 20s, [this] { return m_news > 0; });
        m_news = 0;
        return came;
    }
    SharedFetchPosts Posts() {
        auto post = [this] { Post(); };
        return {post, post, post, post};
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    int m_news = 0;
};

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kPieces = 96;  // well past the lag limit: a slow waiter holds the owner back

std::string Piece(size_t index) {
    return std::string(kPiece, static_cast<char>('a' + index % 26));
}

struct Waiter {
    Inbox inbox;
    SharedFetchTie tie;
    std::string received;
    bool complete = false;
    bool lostPost = false;
};

// Takes until the answer's end, or until `leaveAfter` bytes when not 0.
void RunWaiter(CSharedFetchTable& table, Waiter& waiter, size_t leaveAfter, bool slow) {
    for (;;) {
        std::string piece;
        bool first = false;
        CSharedFetchTable::Turn turn = table.Take(waiter.tie, piece, first);
        waiter.received += piece;
        if (turn == CSharedFetchTable::Turn::complete) {
            waiter.complete = true;
            return;
        }
        if (turn != CSharedFetchTable::Turn::data && turn != CSharedFetchTable::Turn::wait) return;
        if (leaveAfter && waiter.received.size() >= leaveAfter) {
            waiter.tie.Leave();
            return;
        }
        if (turn == CSharedFetchTable::Turn::data) {
            if (slow) std::this_thread::sleep_for(1ms);
            continue;
        }
        if (!waiter.inbox.Wait()) {
            waiter.lostPost = true;
            return;
        }
    }
}

TEST(SharedFetchThreadsTest, WaitersOnOtherThreadsGetTheWholeAnswerWhileTheOwnerKeepsPace) {
    struct Case {
        const char* name;
        bool slow;
        bool oneLeaves;
    };
    const Case cases[] = {
        {"all keep up", false, false}, {"slow waiters", true, false}, {"one leaves", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 5; ++round) {
            CSharedFetchTable table;
            Inbox ownerInbox;
            SharedFetchTie owner;
            ASSERT_TRUE(table.JoinOrCreate("http://example.test:80/a", false, ownerInbox.Posts(), owner));
            std::vector<std::unique_ptr<Waiter>> waiters;
            for (int n = 0; n < 4; ++n) {
                waiters.push_back(std::make_unique<Waiter>());
                ASSERT_FALSE(table.JoinOrCreate("http://example.test:80/a", false,
                                                waiters.back()->inbox.Posts(), waiters.back()->tie));
            }
            std::vector<std::thread> threads;
            for (size_t n = 0; n < waiters.size(); ++n) {
                size_t leaveAfter = c.oneLeaves && n == 0 ? 3 * kPiece : 0;
                threads.emplace_back(RunWaiter, std::ref(table), std::ref(*waiters[n]), leaveAfter, c.slow);
            }
            bool ownerStuck = false;
            for (size_t index = 0; index < kPieces && !ownerStuck; ++index) {
                while (table.IsFull(owner) && !ownerStuck)
                    ownerStuck = !ownerInbox.Wait();
                table.AddChunk(owner, Piece(index));
            }
            table.Complete(owner, true);
            owner.Leave();
            for (std::thread& thread : threads)
                thread.join();
            EXPECT_FALSE(ownerStuck);
            std::string whole;
            for (size_t index = 0; index < kPieces; ++index)
                whole += Piece(index);
            for (size_t n = c.oneLeaves ? 1 : 0; n < waiters.size(); ++n) {
                EXPECT_FALSE(waiters[n]->lostPost) << "waiter " << n;
                EXPECT_TRUE(waiters[n]->complete) << "waiter " << n;
                EXPECT_TRUE(waiters[n]->received == whole)
                    << "waiter " << n << " got " << waiters[n]->received.size();
            }
            for (auto& waiter : waiters)
                waiter->tie.Leave();
            EXPECT_EQ(table.Count(), 0u);
        }
    }
}

}  // namespace
