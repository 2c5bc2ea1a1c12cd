// Identical requests on several browser connections driven through their transactions with fake
// origins and browsers and one real table of shared fetches; the posts between workers are queued
// and delivered by the test, one loop for all.
#include "engine/http/SharedFetchTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/http/HttpTransaction.h"
#include "engine/http/RequestStep.h"
#include "engine/http/WWWRequest.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderCheck.h"
#include "tests/engine/http/FakeHttpSides.h"

namespace {

using test::CFakeBrowser;
using test::CFakeOrigin;
using test::CFakeStepContext;

constexpr const char* kGet = "GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\n\r\n";
constexpr const char* kSizedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n";

// One browser connection with its own fake origin and browser. The transaction is declared last,
// so it is destroyed before the context, browser and origin it works with.
struct Side {
    CFakeOrigin origin;
    CFakeBrowser browser;
    CFakeStepContext context{origin};
    std::unique_ptr<CHttpTransaction> transaction;
};

class SharedFetchTest : public ::testing::Test {
  protected:
    // Plays one more browser sending a request: builds a side, runs the header through Admit and,
    // if that is accepted, starts the transaction with whatever followed the header. The returned
    // reference survives later calls because m_sides holds pointers, so the vector may grow
    // without moving a Side. It ends with Reset.
    Side& Ask(const std::string& request) {
        size_t index = m_sides.size();
        auto side = std::make_unique<Side>();
        // Both spellings resolve, so the case with the host in capitals does not depend on which
        // one is looked up.
        side->context.addresses["example.test"] = "192.0.2.10";
        side->context.addresses["EXAMPLE.test"] = "192.0.2.10";
        side->context.sharedFetches = m_table.get();
        // Posting only queues a note of which side and which kind; nothing is handled until
        // Deliver runs. The index is taken before the side is added and equals its place in
        // m_sides, so it stays right as long as sides are only appended.
        auto post = [this, index](char kind) {
            return [this, index, kind] { m_posted.emplace_back(index, kind); };
        };
        side->context.posts = {post('c'), post('e'), post('h'), post('r')};
        side->transaction = std::make_unique<CHttpTransaction>(m_steps, side->context, side->browser);
        m_sides.push_back(std::move(side));
        Side& asked = *m_sides.back();
        auto end = static_cast<size_t>(http::FindHeaderEnd(request));
        std::string header = request.substr(0, end);
        if (asked.transaction->Admit(header, http::CheckHeader(header, http::MessageKind::request)))
            asked.transaction->Start(request.substr(end));
        return asked;
    }

    // The sides go first because ending a transaction may still post. Clearing the queue
    // afterwards drops those posts too; a leftover one would carry an index that belongs to a
    // different side in the next case.
    void Reset() {
        m_sides.clear();
        m_posted.clear();
    }

    // Each worker handles what was posted to it, in order.
    void Deliver() {
        // Runs until the queue is empty, not just over what was there at the start, since handling
        // one post can queue others. Each entry is copied out and removed before it is handled, so
        // new posts can be appended meanwhile.
        while (!m_posted.empty()) {
            auto [index, kind] = m_posted.front();
            m_posted.pop_front();
            // This kind is only counted, so a test can check how often an owner was told to read
            // on. The other kinds all lead to OnOriginNews.
            if (kind == 'r')
                ++m_readOns;
            else if (m_sides[index]->transaction)
                m_sides[index]->transaction->OnOriginNews();
        }
    }

    // Connects the fake origin first if it is not yet ready for answer bytes, so a test can call
    // this straight after Ask. The waiters see nothing until Deliver.
    static void Answer(Side& owner, const std::string& bytes) {
        if (!owner.origin.WantsAnswerBytes()) owner.origin.Connect();
        owner.origin.Answer(bytes);
    }

    static constexpr size_t kPiece = 64 * 1024;
    // The origin sends the next piece of a long answer, and the workers handle it.
    void AnswerPiece(Side& owner, size_t& sent) {
        owner.origin.Answer(std::string(kPiece, 'x'));
        // Counts body bytes only, so the total can be compared with the Content-Length the test
        // announced.
        sent += kPiece;
        Deliver();
    }

    CHttpSteps m_steps = CHttpSteps::Standard();
    // Declared before m_sides and so destroyed after them: the sides hold a plain pointer to this
    // table.
    std::unique_ptr<CSharedFetchTable> m_table = std::make_unique<CSharedFetchTable>();
    std::vector<std::unique_ptr<Side>> m_sides;
    std::deque<std::pair<size_t, char>> m_posted;
    int m_readOns = 0;
};

// One waiter joins before any answer byte and one in the middle of the body; both must end with
// exactly what the owner's browser got, without a connection of their own.
TEST_F(SharedFetchTest, OneOriginRequestAnswersEveryBrowserLateJoinersIncluded) {
    struct Case {
        const char* name;
        std::string head;
        bool endsWithClose;
        bool keepsOpen;
    };
    const Case cases[] = {
        {"sized", kSizedHead, false, true},
        {"ends with the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Side& owner = Ask(kGet);
        Side& early = Ask(kGet);
        Answer(owner, c.head + "01234");
        Deliver();
        // Joins when the header and "01234" have already passed, so the table must give it that
        // start before the "56789" that follows.
        Side& late = Ask(kGet);
        Deliver();
        owner.origin.Answer("56789");
        // The HTTP/1.0 answer has no length, so only the close marks its end. The browsers'
        // connections cannot stay open after it either, which is why keepsOpen is false there.
        if (c.endsWithClose) owner.origin.Close();
        Deliver();
        EXPECT_EQ(owner.origin.opened, 1);
        // Comparing the whole list also proves that the answer was completed exactly once.
        EXPECT_EQ(owner.browser.completions, std::vector<bool>{c.keepsOpen});
        for (Side* waiter : {&early, &late}) {
            EXPECT_EQ(waiter->origin.opened, 0);
            EXPECT_EQ(waiter->browser.received, owner.browser.received);
            EXPECT_EQ(waiter->browser.completions, std::vector<bool>{c.keepsOpen});
        }
        // The waiters are only compared with the owner, so this makes sure that what they share is
        // the full body in one run.
        EXPECT_NE(owner.browser.received.find("0123456789"), std::string::npos);
        // The fetch must leave the table once its answer has ended, although all three sides still
        // exist here.
        EXPECT_EQ(m_table->Count(), 0u);
    }
}

// The second request either joins, and then opens no origin connection, or goes its own way and
// opens one. The address, method and header lines are varied one case at a time against the same
// owner.
TEST_F(SharedFetchTest, OnlyPlainGetsOfTheSameUrlJoin) {
    struct Case {
        const char* name;
        std::string request;
        bool joins;
    };
    const Case cases[] = {
        {"same", kGet, true},
        {"host in capitals", "GET http://EXAMPLE.test/a HTTP/1.1\r\nHost: EXAMPLE.test\r\n\r\n", true},
        {"other port", "GET http://example.test:8080/a HTTP/1.1\r\nHost: example.test:8080\r\n\r\n", false},
        {"other query", "GET http://example.test/a?b HTTP/1.1\r\nHost: example.test\r\n\r\n", false},
        {"post", "POST http://example.test/a HTTP/1.1\r\nHost: example.test\r\nContent-Length: 3\r\n\r\nx=1",
         false},
        {"head", "HEAD http://example.test/a HTTP/1.1\r\nHost: example.test\r\n\r\n", false},
        {"cookie", "GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\nCookie: s=1\r\n\r\n", false},
        {"authorization",
         "GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\nAuthorization: Basic dTpw\r\n\r\n",
         false},
        {"user in the URL", "GET http://alice:pw@example.test/a HTTP/1.1\r\nHost: example.test\r\n\r\n",
         false},
        // The proxy asks for the whole answer anyway.
        {"range", "GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\nRange: bytes=0-1\r\n\r\n",
         true},
        {"if-modified-since",
         "GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\n"
         "If-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT\r\n\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Side& owner = Ask(kGet);
        Side& second = Ask(c.request);
        EXPECT_EQ(owner.origin.opened, 1);
        EXPECT_EQ(second.origin.opened, c.joins ? 0 : 1);
        // Only the owner's origin answers. A second request that did not join is still waiting for
        // its own origin, so its text must differ from the owner's.
        Answer(owner, std::string(kSizedHead) + "0123456789");
        Deliver();
        EXPECT_EQ(second.browser.received == owner.browser.received, c.joins);
    }
    // Neither a POST's nor a named user's own request becomes a fetch others join.
    for (const char* first :
         {"POST http://example.test/a HTTP/1.1\r\nHost: example.test\r\nContent-Length: 0\r\n\r\n",
          "GET http://alice:pw@example.test/a HTTP/1.1\r\nHost: example.test\r\n\r\n"}) {
        Reset();
        Ask(first);
        // The plain GET comes second here: opening its own connection shows that the request
        // before it left nothing to join.
        EXPECT_EQ(Ask(kGet).origin.opened, 1) << first;
    }
}

// No byte has reached any browser yet, so the fetch can start over unseen: the first waiter
// becomes the owner and asks its own origin, and the others go on waiting, now for that answer.
TEST_F(SharedFetchTest, OwnerLeavingBeforeAnyAnswerHandsTheFetchToTheFirstWaiter) {
    Side& owner = Ask(kGet);
    Side& first = Ask(kGet);
    Side& second = Ask(kGet);
    // Only the transaction goes. The side stays in m_sides, so the indexes in queued posts still
    // fit.
    owner.transaction.reset();
    Deliver();
    EXPECT_EQ(first.origin.opened, 1);
    EXPECT_EQ(second.origin.opened, 0);
    // Later identical requests join the new owner.
    Side& third = Ask(kGet);
    EXPECT_EQ(third.origin.opened, 0);
    Answer(first, std::string(kSizedHead) + "0123456789");
    Deliver();
    for (Side* waiter : {&second, &third}) {
        EXPECT_EQ(waiter->browser.received, first.browser.received);
        EXPECT_EQ(waiter->browser.completions, std::vector<bool>{true});
    }
}

// Once a waiter's browser has part of an answer, another fetch could differ from it, so the waiter
// does not take over as it would before the first byte. Its answer ends short instead.
TEST_F(SharedFetchTest, OwnerLeavingAfterWaitersGotPartEndsTheirAnswersWithTheClose) {
    Side& owner = Ask(kGet);
    Side& waiter = Ask(kGet);
    Answer(owner, std::string(kSizedHead) + "01234");
    Deliver();
    owner.transaction.reset();
    Deliver();
    EXPECT_EQ(waiter.origin.opened, 0);  // no second answer spliced on to the first
    // Five of the ten announced bytes came, so only closing the connection can tell the browser
    // that the answer is incomplete.
    EXPECT_EQ(waiter.browser.completions, std::vector<bool>{false});
    // The abandoned fetch must not be joinable any more; a new request starts its own.
    EXPECT_EQ(Ask(kGet).origin.opened, 1);
}

// Whether an answer may be shared is known only from its header, after the waiter has joined. For
// one that may not, the waiter has to be sent to its own origin before any of it reaches its
// browser.
TEST_F(SharedFetchTest, OneUsersAnswerGoesToNoOtherBrowser) {
    struct Case {
        const char* line;
        bool shared;
    };
    const Case cases[] = {
        {"Set-Cookie: s=1; Path=/", false},          {"Cache-Control: max-age=60, private", false},
        {"Cache-Control: no-store", false},          {"Vary: *", false},
        {"Cache-Control: public, max-age=60", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Reset();
        Side& owner = Ask(kGet);
        Side& waiter = Ask(kGet);
        Answer(owner, Format("HTTP/1.1 200 OK\r\n%s\r\nContent-Length: 10\r\n\r\n0123456789", c.line));
        Deliver();
        EXPECT_EQ(waiter.origin.opened, c.shared ? 0 : 1);
        // A waiter turned away has asked its own origin, which never answers here, so any text at
        // all would be the owner's.
        EXPECT_EQ(waiter.browser.received.empty(), !c.shared);
        EXPECT_EQ(owner.browser.completions, std::vector<bool>{true});
    }
}

TEST_F(SharedFetchTest, VariedAnswerGoesOnlyToRequestsThatMatchTheOwnersInItsLines) {
    // Each extra line brings its own line end; the last one in the format closes the header.
    auto get = [](const char* lines) {
        return Format("GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\n%s\r\n", lines);
    };
    Side& owner = Ask(get("X-Api-Key: alice\r\nAccept-Language: en\r\n"));
    // The same lines in another order must still match.
    Side& same = Ask(get("Accept-Language: en\r\nX-Api-Key: alice\r\n"));
    Side& other = Ask(get("X-Api-Key: bob\r\nAccept-Language: en\r\n"));
    // A request without the named line does not match one that has it.
    Side& none = Ask(get("Accept-Language: en\r\n"));
    Side& otherLanguage = Ask(get("X-Api-Key: alice\r\nAccept-Language: fr\r\n"));
    // The names come in two Vary lines and one in lower case, and both must count: the key alone
    // tells "bob" apart, the language alone "fr". Only half the body is sent, so the fetch is
    // still running when the late requests ask.
    Answer(owner,
           "HTTP/1.1 200 OK\r\nVary: X-Api-Key\r\nVary: accept-language\r\n"
           "Content-Length: 10\r\n\r\n01234");
    Deliver();
    // Once the answer is known, a joiner is matched against it at once.
    Side& lateSame = Ask(get("X-Api-Key: alice\r\nAccept-Language: en\r\n"));
    Side& lateOther = Ask(get("X-Api-Key: carol\r\nAccept-Language: en\r\n"));
    owner.origin.Answer("56789");
    Deliver();
    EXPECT_NE(owner.browser.received.find("0123456789"), std::string::npos);
    for (Side* shared : {&same, &lateSame}) {
        EXPECT_EQ(shared->origin.opened, 0);
        EXPECT_EQ(shared->browser.received, owner.browser.received);
    }
    for (Side* own : {&other, &none, &otherLanguage, &lateOther}) {
        // Each of these went to its own origin, which has not answered, so nothing of alice's
        // answer may show up.
        EXPECT_EQ(own->origin.opened, 1);
        EXPECT_TRUE(own->browser.received.empty());
    }
}

TEST_F(SharedFetchTest, LargeAnswerClosesJoiningAndALaggingWaiterHoldsTheOwnerBack) {
    Side& owner = Ask(kGet);
    Side& waiter = Ask(kGet);
    // Four times the limit, so the owner must be held back long before the answer ends.
    const size_t total = 4 * CSharedFetchTable::kLagLimit;
    Answer(owner, Format("HTTP/1.1 200 OK\r\nContent-Length: %zu\r\n\r\n", total));
    Deliver();
    waiter.browser.pendingSend = true;  // it took the header, then its browser is slow
    size_t sent = 0;
    bool joinedPastLimit = false;
    // Stops when the owner is held back, or at the end of the answer if that never happens, which
    // the check after the loop then reports.
    while (sent < total && !owner.origin.IsHeldBack()) {
        AnswerPiece(owner, sent);
        if (sent > CSharedFetchTable::kJoinLimit && !joinedPastLimit) {
            joinedPastLimit = true;
            EXPECT_EQ(Ask(kGet).origin.opened, 1) << "joined past the limit at " << sent;
        }
    }
    EXPECT_TRUE(owner.origin.IsHeldBack());
    // The hold may take effect up to two pieces, 128 KiB, past the limit, because bytes arrive in
    // whole pieces.
    EXPECT_LE(sent, CSharedFetchTable::kLagLimit + 2 * kPiece);
    // While the waiter still lags, nobody may tell the owner to read on.
    EXPECT_EQ(m_readOns, 0);
    waiter.browser.pendingSend = false;
    // The waiter catches up with what was kept for it, and this must post exactly one read-on to
    // the owner.
    waiter.transaction->OnBrowserDrained();
    Deliver();
    EXPECT_EQ(m_readOns, 1);
    EXPECT_FALSE(owner.origin.IsHeldBack());
    while (sent < total) {
        AnswerPiece(owner, sent);
    }
    EXPECT_EQ(waiter.browser.received.size(), owner.browser.received.size());
    EXPECT_EQ(waiter.browser.completions, std::vector<bool>{true});
}

TEST_F(SharedFetchTest, AWaiterLaggingPastTheGraceIsLetGoAndTheOwnerReadsOn) {
    // Short, so that the waiter lags past it within the test.
    const std::chrono::milliseconds grace{200};
    // Must come before the first Ask, as each side's context takes the table's plain pointer.
    m_table = std::make_unique<CSharedFetchTable>(grace);
    Side& owner = Ask(kGet);
    Side& slow = Ask(kGet);
    Side& quick = Ask(kGet);
    const size_t total = 3 * CSharedFetchTable::kLagLimit;
    Answer(owner, Format("HTTP/1.1 200 OK\r\nContent-Length: %zu\r\n\r\n", total));
    Deliver();
    slow.browser.pendingSend = true;  // it took the header, then its browser reads nothing
    size_t sent = 0;
    bool waited = false;
    while (sent < total) {
        // Held once at most (not at all when the grace passed before the owner asked).
        if (owner.origin.IsHeldBack()) {
            ASSERT_FALSE(waited) << "held again at " << sent;
            waited = true;
            // Twice the grace, 400 ms. Nothing is delivered before the next check, so the hold has
            // to end through the passing of time alone; if it did not, the assertion above would
            // stop the test.
            std::this_thread::sleep_for(grace * 2);
            continue;
        }
        AnswerPiece(owner, sent);
    }
    EXPECT_EQ(owner.browser.completions, std::vector<bool>{true});
    // Letting the slow waiter go must cost the one that keeps up nothing.
    EXPECT_EQ(quick.browser.received, owner.browser.received);
    EXPECT_EQ(quick.browser.completions, std::vector<bool>{true});
    // Its browser reads again: its answer ends cut short, with nothing more of it or of another.
    size_t got = slow.browser.received.size();
    slow.browser.pendingSend = false;
    slow.transaction->OnBrowserDrained();
    Deliver();
    EXPECT_EQ(slow.browser.received.size(), got);
    EXPECT_EQ(slow.browser.completions, std::vector<bool>{false});
    // Part of the answer had already reached this browser, so it must not be fetched again for it.
    EXPECT_EQ(slow.origin.opened, 0);
}

// Notes, for each answer a waiter begins, whether its page went to the prefetcher already.
class NoteCollected final : public RequestStep {
  public:
    explicit NoteCollected(std::vector<bool>& collected) : m_collected(collected) {}
    // Always proceeds, so noting does not change how the request is answered.
    StepResult Run(WWWRequest& request, IHttpStepContext&, IHttpResponder&) const override {
        m_collected.push_back(request.pageCollected);
        return StepResult::proceed;
    }

  private:
    std::vector<bool>& m_collected;
};

TEST_F(SharedFetchTest, WaitersLeaveABrowsersPageToTheOwnerEvenOnceItIsGone) {
    std::vector<bool> collected;
    NoteCollected note(collected);
    // Added before the first Ask, so that the step is in place for every transaction of this test.
    m_steps.Add(CHttpSteps::Phase::cachedAnswer, note);
    Side& owner = Ask(kGet);
    Side& before = Ask(kGet);
    Answer(owner, std::string(kSizedHead) + "01234");
    // One waiter begins while the owner fetches; the other only once the owner's answer ended and
    // the owner left.
    Side& during = Ask(kGet);
    owner.origin.Answer("56789");
    Deliver();
    // Two entries for three sides: one from each waiter and none from the owner.
    EXPECT_EQ(collected, (std::vector<bool>{true, true}));
    EXPECT_EQ(during.browser.received, owner.browser.received);
    EXPECT_EQ(before.browser.received, owner.browser.received);
    // Ends the transactions while the local step and its list still exist; the fixture would
    // destroy them only after both are gone.
    Reset();
}

TEST_F(SharedFetchTest, PrefetchOnlyHoldersAreTold) {
    SharedFetchTie prefetch, browser;
    // An address nobody fetches is not held by a prefetch either.
    EXPECT_FALSE(m_table->IsHeldOnlyByPrefetch("http://example.test:80/a"));
    // True means that the call created the fetch and the tie owns it, false that it joined one.
    // The second argument marks a prefetch.
    EXPECT_TRUE(m_table->JoinOrCreate("http://example.test:80/a", true, {}, prefetch));
    EXPECT_TRUE(m_table->IsHeldOnlyByPrefetch("http://example.test:80/a"));
    EXPECT_FALSE(m_table->JoinOrCreate("http://example.test:80/a", false, {}, browser));
    // A single browser among the holders is enough to change the answer.
    EXPECT_FALSE(m_table->IsHeldOnlyByPrefetch("http://example.test:80/a"));
    prefetch.Leave();
    browser.Leave();
    EXPECT_EQ(m_table->Count(), 0u);
}

}  // namespace
