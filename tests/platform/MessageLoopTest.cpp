/*
 * Checks the message queue of a thread: the order in which posted messages, quit and timers come
 * out, sends between threads, waits on events and input, and watches on file descriptors. Ordering
 * and waiting rules are tables run by parameterized tests; the rest are single scenarios. Work
 * runs on helper threads because queue, timers and quit state belong to a thread. Where threads
 * race, events, joins or atomics fix the order that a test relies on, and Drain turns a queue into
 * a list to compare.
 */
#include "platform/MessageLoop.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/platform/WindowThread.h"

namespace {

using std::chrono::milliseconds;
using Seen = std::vector<std::pair<UINT, WPARAM>>;

// Lies in the private range above WM_USER, so it can't be mistaken for a system message such as
// WM_TIMER. Tests also use the next two numbers.
constexpr UINT WM_TEST = WM_USER + 100;

// Everything PeekMessage hands out now, up to and including WM_QUIT.
Seen Drain(HWND hwnd = 0) {
    Seen seen;
    MSG msg;
    while (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
        seen.emplace_back(msg.message, msg.wParam);
        // PeekMessage reports WM_QUIT like any other message, so the loop has to stop by itself.
        // What was queued behind it stays in the queue. Nothing is dispatched here.
        if (msg.message == WM_QUIT) break;
    }
    return seen;
}

// `setup` runs on the thread that owns the window, and `expected` is the complete list that Drain
// must then give.
struct OrderingCase {
    const char* name;
    std::function<void(HWND)> setup;
    Seen expected;
};

class Ordering : public testing::TestWithParam<OrderingCase> {};

TEST_P(Ordering, RetrievalOrder) {
    OnWindowThread([&](CRecordingWindow& window) {
        GetParam().setup(window.m_hWnd);
        EXPECT_EQ(Drain(), GetParam().expected);
    });
}

void Post(HWND hwnd, WPARAM tag) {
    ASSERT_TRUE(PostMessage(hwnd, WM_TEST, tag, 0));
}
// The join means that the post is finished on return, so its place among the caller's own posts is
// certain.
void PostFromAnotherThread(HWND hwnd, WPARAM tag) {
    std::thread([=] { Post(hwnd, tag); }).join();
}
void Nap(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}
// Until the thread `tid` (once known) sleeps in the kernel, at most 10 s: a sender that waits for
// its answer, its message queued.
void AwaitSleeping(const std::atomic<pid_t>& tid) {
    // Gives up silently after about 10 s; the caller's own checks then decide. A tid of 0 means
    // that the sender hasn't started yet.
    for (int i = 0; i < 10000; ++i, Nap(1)) {
        if (tid == 0) continue;
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text{std::istreambuf_iterator<char>(stat), {}};
        // The thread name stands in parentheses and may contain some itself, so the last one marks
        // its end. The state letter comes two places further: in "12 (a) b) S 1" that is the S,
        // for sleeping.
        size_t name = text.rfind(')');
        if (name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S') return;
    }
}

// Together the cases fix the priority: posted messages first, then the quit set by
// PostQuitMessage, then timers. Setups nap well past the timer periods, so a due timer that comes
// late was held back by rank, not by time.
const OrderingCase kOrderings[] = {
    {"PostedBeforeDueTimer",
     [](HWND w) {
         SetTimer(w, 9, 10);
         Nap(30);
         Post(w, 1);
         Post(w, 2);
     },
     {{WM_TEST, 1}, {WM_TEST, 2}, {WM_TIMER, 9}}},
    {"LateTimerYieldsOneMessage",
     [](HWND w) {
         // Six periods pass during the nap, but a timer is due or not due; missed periods don't
         // pile up as messages.
         SetTimer(w, 9, 10);
         Nap(60);
     },
     {{WM_TIMER, 9}}},
    {"QuitAfterPostedAndBeforeTimers",
     [](HWND w) {
         SetTimer(w, 9, 10);
         // Only notes that the thread should quit. WM_QUIT appears once no posted message is left,
         // so the later post still comes first. Drain stops there, which is why the due timer
         // isn't in the list.
         PostQuitMessage(7);
         Post(w, 1);
         Nap(30);
     },
     {{WM_TEST, 1}, {WM_QUIT, 7}}},
    {"PostedQuitKeepsItsPlace",
     [](HWND w) {
         Post(w, 1);
         // Sent as an ordinary message, WM_QUIT has no special rank and keeps its place. Tag 2
         // stays behind it in the queue, unseen by Drain.
         PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 3, 0);
         Post(w, 2);
     },
     {{WM_TEST, 1}, {WM_QUIT, 3}}},
    {"MostOverdueTimerFirst",
     [](HWND w) {
         // Timer 1 is due at 40 ms and timer 2 at 10 ms, so after 60 ms they are 20 and 50 ms
         // late. Neither the order of creation nor the id decides.
         SetTimer(w, 1, 40);
         SetTimer(w, 2, 10);
         Nap(60);
     },
     {{WM_TIMER, 2}, {WM_TIMER, 1}}},
    {"KilledTimerYieldsNothing",
     [](HWND w) {
         SetTimer(w, 1, 10);
         Nap(30);
         // Removes the timer although it is already due and not yet delivered.
         KillTimer(w, 1);
     },
     {}},
    {"ThreadAndWindowMessagesInPostingOrder",
     [](HWND w) {
         PostThreadMessage(GetCurrentThreadId(), WM_TEST, 1, 0);
         Post(w, 2);
         PostThreadMessage(GetCurrentThreadId(), WM_TEST, 3, 0);
     },
     {{WM_TEST, 1}, {WM_TEST, 2}, {WM_TEST, 3}}},
    {"PostsOfOtherThreadsAmongTheOwnersInPostingOrder",
     [](HWND w) {
         Post(w, 1);
         PostFromAnotherThread(w, 2);
         Post(w, 3);
         // Quit is requested before tag 4 is posted and still comes last, also when the later post
         // is from another thread.
         PostQuitMessage(5);
         PostFromAnotherThread(w, 4);
     },
     {{WM_TEST, 1}, {WM_TEST, 2}, {WM_TEST, 3}, {WM_TEST, 4}, {WM_QUIT, 5}}},
    {"ThreadTimerAfterThreadMessage",
     [](HWND) {
         // Without a window the timer belongs to the thread, and its message carries the id given
         // here.
         SetTimer(0, 5, 10);
         Nap(30);
         PostThreadMessage(GetCurrentThreadId(), WM_TEST, 1, 0);
     },
     {{WM_TEST, 1}, {WM_TIMER, 5}}},
};

INSTANTIATE_TEST_SUITE_P(MessageLoop, Ordering, testing::ValuesIn(kOrderings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageLoop, FiltersPickByWindowAndRange) {
    OnFreshThread([] {
        CRecordingWindow a, b;
        ASSERT_TRUE(a.CreateMessageWindow("a"));
        ASSERT_TRUE(b.CreateMessageWindow("b"));
        PostQuitMessage(0);
        PostMessage(a.m_hWnd, WM_TEST, 1, 0);
        PostMessage(b.m_hWnd, WM_TEST + 1, 2, 0);
        PostThreadMessage(GetCurrentThreadId(), WM_TEST + 2, 3, 0);
        MSG msg;
        // Skips the message for `a` that was posted earlier. PM_NOREMOVE leaves the match in the
        // queue, so the same message is found again below.
        ASSERT_TRUE(PeekMessage(&msg, b.m_hWnd, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.wParam, 2u);
        // Window 0 sets no limit on the window, so the range alone picks the thread message from
        // behind the two others.
        ASSERT_TRUE(PeekMessage(&msg, 0, WM_TEST + 2, WM_TEST + 2, PM_REMOVE));
        EXPECT_EQ(msg.wParam, 3u);
        ASSERT_TRUE(PeekMessage(&msg, b.m_hWnd, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.wParam, 2u);
        EXPECT_FALSE(PeekMessage(&msg, b.m_hWnd, 0, 0, PM_REMOVE));  // WM_QUIT belongs to no window
        EXPECT_EQ(Drain(), (Seen{{WM_TEST, 1}, {WM_QUIT, 0}}));
    });
}

TEST(MessageLoop, PostSeenDoneByTheOwnerComesBeforeTheOwnersNextPost) {
    OnWindowThread([](CRecordingWindow& window) {
        // kOwn lies far above kOthers, so wParam tells both who posted and what: 7 is the other
        // thread's seventh post, kOwn + 7 an owner's post made when it knew of seven.
        constexpr WPARAM kOthers = 2000, kOwn = WPARAM{1} << 20;
        HWND hwnd = window.m_hWnd;
        std::atomic<WPARAM> done{0};
        std::thread other([&] {
            for (WPARAM tag = 1; tag <= kOthers; ++tag) {
                Post(hwnd, tag);
                // Stored after the post and with release order, so an owner that reads `tag` knows
                // that this post is complete.
                done.store(tag, std::memory_order_release);
            }
        });
        // The owner's posts carry how many of the other thread's it knew done; it reads one
        // message per post, so the queue holds both kinds while they arrive.
        WPARAM othersRead = 0, lastKnown = 0;
        bool inOrder = true;
        // Posts of the other thread must arrive without gaps. An owner's post that carries `known`
        // may come out only after that many of them: kOwn + 3 read when only 2 others were seen is
        // a fault in the order.
        auto read = [&](const MSG& msg) {
            if (msg.wParam < kOwn) {
                inOrder = inOrder && msg.wParam == othersRead + 1;
                othersRead = msg.wParam;
            } else {
                WPARAM known = msg.wParam - kOwn;
                inOrder = inOrder && known >= lastKnown && othersRead >= known;
                lastKnown = known;
            }
        };
        MSG msg;
        while (inOrder && done.load(std::memory_order_acquire) < kOthers) {
            Post(hwnd, kOwn + done.load(std::memory_order_acquire));
            if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) read(msg);
        }
        // Joined before the last reads, so nothing can be posted after the queue is found empty.
        other.join();
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            read(msg);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(othersRead, kOthers);
    });
}

TEST(MessageLoop, NextTimerPeriodCountsFromDelivery) {
    OnFreshThread([] {
        // With no window and id 0 the call picks an id itself, which is compared with the
        // message's wParam below.
        UINT_PTR id = SetTimer(0, 0, 30);
        MSG msg;
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        EXPECT_EQ(msg.message, WM_TIMER);
        Nap(100);  // three periods late
        // The lateness gives a single message, and its delivery starts a new period of 30 ms. If
        // periods were counted from the original schedule, the next could be due almost at once.
        EXPECT_EQ(Drain(), (Seen{{WM_TIMER, id}}));
        EXPECT_EQ(Drain(), Seen{});  // the next one is a whole period away
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        EXPECT_EQ(msg.message, WM_TIMER);
    });
}

TEST(MessageLoop, PostToEndedThreadFails) {
    DWORD id = 0;
    OnFreshThread([&] {
        id = GetCurrentThreadId();
        MSG msg;
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // makes the queue
        EXPECT_TRUE(PostThreadMessage(id, WM_TEST, 0, 0));
    });
    EXPECT_FALSE(PostThreadMessage(id, WM_TEST, 0, 0));
    DWORD queueless = 0;
    // This thread never touches the message functions and so has no queue that a post could reach.
    OnFreshThread([&] { queueless = GetCurrentThreadId(); });
    EXPECT_FALSE(PostThreadMessage(queueless, WM_TEST, 0, 0));
    EXPECT_NE(queueless, id);
}

TEST(MessageLoop, SendAcrossThreadsReturnsTheHandlersResult) {
    CWindowThread peer([](CRecordingWindow&, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        // 40 and 2 travel as wParam and lParam, and the sum comes back as the sender's result.
        // Once the thread has stopped, the same call gives 0 and doesn't hang.
        return message == WM_TEST ? static_cast<LRESULT>(w) + l : 0;
    });
    ASSERT_TRUE(peer.Start());
    EXPECT_EQ(SendMessage(peer.Hwnd(), WM_TEST, 40, 2), 42);
    peer.Stop();
    EXPECT_EQ(SendMessage(peer.Hwnd(), WM_TEST, 40, 2), 0);
}

TEST(MessageLoop, SentMessagesAreServedBeforePostedOnes) {
    std::vector<WPARAM> order;
    // Both start unset and stay set once signalled, so it doesn't matter whether the waiting side
    // arrives before or after the signal.
    CEvent go(FALSE, TRUE), queued(FALSE, TRUE);
    HWND hwnd = 0;
    std::thread owner([&] {
        CRecordingWindow window([&](CRecordingWindow&, UINT message, WPARAM w, LPARAM) -> LRESULT {
            if (message == WM_TEST) order.push_back(w);
            return 0;
        });
        window.CreateMessageWindow("owner");
        hwnd = window.m_hWnd;
        PostMessage(hwnd, WM_TEST, 1, 0);
        queued.SetEvent();
        go.Lock();  // not serving: the send below has to queue
        MSG msg;
        // The sent message goes straight to the handler inside PeekMessage and is not returned by
        // it. Tag 2 is thus recorded before tag 1, which PeekMessage returns and DispatchMessage
        // delivers.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    });
    queued.Lock();
    std::atomic<pid_t> senderTid{0};
    std::thread sender([&] {
        senderTid = gettid();
        SendMessage(hwnd, WM_TEST, 2, 0);
    });
    // Without this the owner could be released before the send is queued, and tag 1 might come
    // first.
    AwaitSleeping(senderTid);
    go.SetEvent();
    sender.join();
    owner.join();
    EXPECT_EQ(order, (std::vector<WPARAM>{2, 1}));
}

TEST(MessageLoop, ThreadsSendingToEachOtherDoNotBlock) {
    // Each handler sends on to the other thread's window before answering.
    std::atomic<HWND> first{0}, second{0};
    // The windows don't exist when the handlers are made, so each handler keeps a reference and
    // looks up the other window at the time of the call.
    auto relay = [](std::atomic<HWND>& next) {
        return [&next](CRecordingWindow&, UINT message, WPARAM depth, LPARAM) -> LRESULT {
            if (message != WM_TEST) return 0;
            // Each hop adds 1 and depth 0 ends the chain, so depth 5 gives 6. The chain returns to
            // threads that are themselves waiting for an answer; they must serve sends while they
            // wait, or both would stop for good.
            return depth == 0 ? 1 : 1 + SendMessage(next, WM_TEST, depth - 1, 0);
        };
    };
    CWindowThread a(relay(second)), b(relay(first));
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    first = a.Hwnd();
    second = b.Hwnd();
    EXPECT_EQ(SendMessage(first, WM_TEST, 5, 0), 6);
    // Both at once, from both sides.
    LRESULT fromA = 0, fromB = 0;
    std::thread x([&] { fromA = SendMessage(first, WM_TEST, 20, 0); });
    std::thread y([&] { fromB = SendMessage(second, WM_TEST, 20, 0); });
    x.join();
    y.join();
    EXPECT_EQ(fromA, 21);
    EXPECT_EQ(fromB, 21);
    a.Stop();
    b.Stop();
}

TEST(MessageLoop, SendToAWindowWhoseThreadEndsReturnsZero) {
    CEvent created(FALSE, TRUE), finish(FALSE, TRUE);
    HWND hwnd = 0;
    std::thread owner([&] {
        // 5 would be the answer if the handler ever ran for the send; 0 shows that the sender was
        // released without one.
        CRecordingWindow window([](CRecordingWindow&, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
        window.CreateMessageWindow("doomed");
        hwnd = window.m_hWnd;
        created.SetEvent();
        finish.Lock();  // ends without ever serving the send
    });
    created.Lock();
    LRESULT result = -1;
    std::thread sender([&] { result = SendMessage(hwnd, WM_TEST, 0, 0); });
    // Gives the send time to be queued before the owner ends. Should it come later, the window is
    // gone and the result is 0 as well.
    Nap(50);
    finish.SetEvent();
    sender.join();
    owner.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

struct WaitCase {
    const char* name;
    // An empty thread means no helper, which the test tells by joinable().
    std::function<std::thread(CEvent&, CEvent&)> before;  // on the waiting thread; may start a helper
    DWORD timeout;
    DWORD expected;
};

class Waits : public testing::TestWithParam<WaitCase> {};

TEST_P(Waits, MsgWaitForEvents) {
    OnFreshThread([&] {
        // `first` resets itself when a wait takes it; `second` stays set.
        CEvent first, second(FALSE, TRUE);
        CEvent* events[] = {&first, &second};
        MSG msg;
        // Makes the queue before a helper can post to this thread, as a post to a thread without
        // one fails.
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
        std::thread helper = GetParam().before(first, second);
        // The result is the index of the event that ended the wait, or the number of events, here
        // 2, when new input did.
        EXPECT_EQ(MsgWaitForEvents(events, 2, GetParam().timeout), GetParam().expected);
        if (helper.joinable()) helper.join();
    });
}

const WaitCase kWaits[] = {
    {"NothingTimesOut", [](CEvent&, CEvent&) { return std::thread(); }, 20, WAIT_TIMEOUT},
    {"SetEventGivesItsIndex",
     [](CEvent&, CEvent& b) {
         b.SetEvent();
         return std::thread();
     },
     INFINITE, WAIT_OBJECT_0 + 1},
    {"LowestSetIndexWins",
     [](CEvent& a, CEvent& b) {
         a.SetEvent();
         b.SetEvent();
         return std::thread();
     },
     INFINITE, WAIT_OBJECT_0},
    {"EventSetByAnotherThread",
     [](CEvent& a, CEvent&) {
         return std::thread([&a] {
             // The nap makes it likely that the wait has begun, so that the event has to wake it.
             // If it is set earlier, the result is the same.
             Nap(10);
             a.SetEvent();
         });
     },
     INFINITE, WAIT_OBJECT_0},
    {"PostedMessageIsInput",
     [](CEvent&, CEvent&) {
         PostThreadMessage(GetCurrentThreadId(), WM_TEST, 0, 0);
         return std::thread();
     },
     INFINITE, WAIT_OBJECT_0 + 2},
    {"PostFromAnotherThreadIsInput",
     [](CEvent&, CEvent&) {
         return std::thread([self = GetCurrentThreadId()] {
             Nap(10);
             PostThreadMessage(self, WM_TEST, 0, 0);
         });
     },
     INFINITE, WAIT_OBJECT_0 + 2},
    {"DueTimerIsInput",
     [](CEvent&, CEvent&) {
         SetTimer(0, 0, 10);
         return std::thread();
     },
     INFINITE, WAIT_OBJECT_0 + 2},
    {"InputAlreadyLookedAtIsNotNew",
     [](CEvent&, CEvent&) {
         PostThreadMessage(GetCurrentThreadId(), WM_TEST, 0, 0);
         MSG msg;
         // The filter matches nothing and the message stays queued, but the look marks it as seen.
         // Only input that arrives after the last look ends a wait, so code that peeks with a
         // filter can't rely on being woken for what it skipped.
         PeekMessage(&msg, 0, WM_TEST + 1, WM_TEST + 1, PM_NOREMOVE);
         return std::thread();
     },
     30, WAIT_TIMEOUT},
    {"TimerAlreadyLookedAtIsNotNew",
     [](CEvent&, CEvent&) {
         SetTimer(0, 0, 10);
         Nap(20);
         MSG msg;
         // The same rule for a timer: it was already due at this look, and a wait of 30 ms doesn't
         // report it again.
         PeekMessage(&msg, 0, WM_TEST, WM_TEST, PM_NOREMOVE);
         return std::thread();
     },
     30, WAIT_TIMEOUT},
};

INSTANTIATE_TEST_SUITE_P(MessageLoop, Waits, testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageLoop, AutoResetEventIsTakenByTheWait) {
    OnFreshThread([] {
        CEvent event;
        CEvent* events[] = {&event};
        event.SetEvent();
        EXPECT_EQ(MsgWaitForEvents(events, 1, 0), WAIT_OBJECT_0);
        // The first wait used up the signal. With a time-out of 0 this only tests the state.
        EXPECT_EQ(MsgWaitForEvents(events, 1, 0), WAIT_TIMEOUT);
    });
}

TEST(MessageLoop, WaitPumpingDispatchesUntilTheEventOrTheTimeOut) {
    OnFreshThread([] {
        int ticks = 0, posted = 0;
        CRecordingWindow window([&](CRecordingWindow&, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_TIMER) ++ticks;
            if (message == WM_TEST) ++posted;
            return 0;
        });
        ASSERT_TRUE(window.CreateMessageWindow("pump"));
        window.SetTimer(1, 10);
        CEvent event;
        // Short waits that time out, each pumping what is due; a loaded machine may need many.
        for (int wait = 0; wait < 250 && ticks < 2; ++wait)
            EXPECT_FALSE(WaitPumping(event, 20));
        // The waits above may take up to 250 x 20 ms = 5 s, but stop as soon as two ticks have
        // been handled.
        EXPECT_GE(ticks, 2);

        HWND hwnd = window.m_hWnd;
        std::thread other([&] {
            PostMessage(hwnd, WM_TEST, 0, 0);
            PostMessage(hwnd, WM_TEST, 0, 0);
            // Set after both posts, yet the wait may notice it before they are dispatched. The
            // extra wait at the end catches up; the event has reset itself by then, so it doesn't
            // cut that wait short.
            event.SetEvent();
        });
        EXPECT_TRUE(WaitPumping(event, INFINITE));
        other.join();
        WaitPumping(event, 20);  // whatever the race left undelivered
        EXPECT_EQ(posted, 2);
    });
}

TEST(MessageLoop, WaitPumpingLeavesQuitForTheOuterLoop) {
    OnFreshThread([] {
        CEvent event;
        PostQuitMessage(4);
        // Quit ends even an endless wait with false. WM_QUIT must still be in the queue, or the
        // caller's own loop would never learn of it.
        EXPECT_FALSE(WaitPumping(event, INFINITE));
        EXPECT_EQ(Drain(), (Seen{{WM_QUIT, 4}}));
    });
}

// Posts a message to its window when its fd is ready, as the socket layer does.
class CPipeWatcher : public IFdWatcher {
  public:
    explicit CPipeWatcher(HWND hwnd, WPARAM tag) : m_hwnd(hwnd), m_tag(tag) { EXPECT_EQ(pipe(m_fds), 0); }
    ~CPipeWatcher() {
        // The watch goes before the descriptors. In the other order the number could be given to
        // another file while the watch still stands.
        Unwatch();
        CloseBoth();
    }
    // One-shot by default: after one report the watch is silent until ModifyFdWatch arms it again.
    void Watch(uint32_t events = EPOLLIN | EPOLLONESHOT) { token = WatchFd(m_fds[0], events, this); }
    void Unwatch() {
        // 0 means not watched. Tests that remove the watch themselves set `token` to 0 so that the
        // destructor doesn't try again.
        if (token) UnwatchFd(token);
        token = 0;
    }
    // The byte is never read, so the read end stays ready and a re-armed watch reports again
    // without a new write.
    void MakeReady() { ASSERT_EQ(write(m_fds[1], "x", 1), 1); }
    void CloseBoth() {
        // Setting -1 lets the destructor run after a test has already closed the pipe, without
        // closing a number that now belongs to someone else.
        for (int& fd : m_fds)
            if (fd >= 0) close(fd), fd = -1;
    }
    int ReadFd() const { return m_fds[0]; }
    void OnFdReady(uint32_t) override {
        ++calls;
        // Runs before the post, so a test can change watches in the middle of a delivery.
        if (onReady) onReady();
        PostMessage(m_hwnd, WM_TEST, m_tag, 0);
    }

    uint64_t token = 0;
    int calls = 0;
    std::function<void()> onReady;

  private:
    HWND m_hwnd;
    WPARAM m_tag;
    int m_fds[2] = {-1, -1};
};

TEST(MessageLoop, FdReadinessBecomesAMessage) {
    OnWindowThread([](CRecordingWindow& window) {
        CPipeWatcher watcher(window.m_hWnd, 1);
        watcher.Watch();
        ASSERT_NE(watcher.token, 0u);
        EXPECT_EQ(Drain(), Seen{});
        watcher.MakeReady();
        MSG msg;
        // Nothing is posted yet: GetMessage has to notice the ready descriptor, run OnFdReady and
        // then return the message that it posted.
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        EXPECT_EQ(msg.message, WM_TEST);
        EXPECT_EQ(Drain(), Seen{});  // one-shot: no repeat until re-armed
        EXPECT_TRUE(ModifyFdWatch(watcher.token, EPOLLIN | EPOLLONESHOT));
        EXPECT_EQ(Drain(), (Seen{{WM_TEST, 1}}));
        EXPECT_EQ(watcher.calls, 2);
    });
}

TEST(MessageLoop, RemovedTokenIsNeverDeliveredEvenAfterFdReuse) {
    OnWindowThread([](CRecordingWindow& window) {
        CPipeWatcher old(window.m_hWnd, 1);
        // Not one-shot, so this watch would go on reporting for as long as the pipe is ready.
        old.Watch(EPOLLIN);
        uint64_t oldToken = old.token;
        old.MakeReady();
        int number = old.ReadFd();
        old.CloseBoth();                       // closed while still watched
        // The system gives out the lowest free descriptor, so the new pipe gets the numbers just
        // closed. Only the token can tell the two watches apart.
        CPipeWatcher fresh(window.m_hWnd, 2);  // takes the freed numbers
        ASSERT_EQ(fresh.ReadFd(), number);
        fresh.Watch();
        EXPECT_NE(fresh.token, oldToken);
        EXPECT_FALSE(ModifyFdWatch(oldToken, EPOLLIN));  // the number is the new watch's now
        EXPECT_TRUE(UnwatchFd(oldToken));                // and stays watched
        // The token has just been removed by hand.
        old.token = 0;
        fresh.MakeReady();
        EXPECT_EQ(Drain(), (Seen{{WM_TEST, 2}}));
        EXPECT_EQ(old.calls, 0);
        EXPECT_FALSE(UnwatchFd(oldToken));
    });
}

TEST(MessageLoop, WatchRemovedByAnEarlierHandlerInTheSameBatchIsSkipped) {
    // Removed by the handler itself, or by another thread while the handler waits for it.
    for (bool elsewhere : {false, true}) {
        OnWindowThread([&](CRecordingWindow& window) {
            CPipeWatcher a(window.m_hWnd, 1), b(window.m_hWnd, 2);
            a.Watch();
            b.Watch();
            auto unwatch = [elsewhere](CPipeWatcher& other) {
                // The handler waits for the other thread to finish, so UnwatchFd must not wait for
                // running handlers or both would hang.
                if (elsewhere)
                    std::thread([&other] { other.Unwatch(); }).join();
                else
                    other.Unwatch();
            };
            // Each handler removes the other watch. Whichever runs first must be the only one, so
            // the expected total is 1 without knowing the order.
            a.onReady = [&] { unwatch(b); };
            b.onReady = [&] { unwatch(a); };
            // Both become ready before the queue is looked at, so one poll can report them
            // together and the second report is already fetched when its watch goes.
            a.MakeReady();
            b.MakeReady();
            EXPECT_EQ(Drain().size(), 1u);
            EXPECT_EQ(a.calls + b.calls, 1);
        });
    }
}

TEST(MessageLoop, WatchesChangeFromOtherThreads) {
    OnWindowThread([](CRecordingWindow& window) {
        CPipeWatcher watcher(window.m_hWnd, 1);
        watcher.Watch();
        watcher.MakeReady();
        EXPECT_EQ(Drain(), (Seen{{WM_TEST, 1}}));
        uint64_t token = watcher.token;
        auto rearm = [token] { EXPECT_TRUE(ModifyFdWatch(token, EPOLLIN | EPOLLONESHOT)); };
        std::thread(rearm).join();
        EXPECT_EQ(Drain(), (Seen{{WM_TEST, 1}}));
        // Armed and then removed with no look at the queue between. The descriptor is ready all
        // the time, yet the calls stay at 2.
        std::thread(rearm).join();
        std::thread([token] { EXPECT_TRUE(UnwatchFd(token)); }).join();
        watcher.token = 0;
        EXPECT_EQ(Drain(), Seen{});
        EXPECT_EQ(watcher.calls, 2);
    });
}

TEST(MessageLoop, FdsAreNotStarvedByAThreadPostingToItself) {
    OnFreshThread([] {
        bool ready = false;
        CRecordingWindow window([&](CRecordingWindow& self, UINT message, WPARAM, LPARAM) -> LRESULT {
            // Each dispatch posts the next message, so the queue never runs empty. A loop that
            // polled descriptors only when idle would never reach the watcher.
            if (message == WM_TEST + 1) self.PostMessage(WM_TEST + 1);
            return 0;
        });
        ASSERT_TRUE(window.CreateMessageWindow("busy"));
        CPipeWatcher watcher(window.m_hWnd, 1);
        watcher.onReady = [&] { ready = true; };
        watcher.Watch();
        watcher.MakeReady();
        window.PostMessage(WM_TEST + 1);
        MSG msg;
        // The limit turns starvation into a failed check instead of an endless loop.
        for (int i = 0; i < 1000 && !ready; ++i) {
            ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
            DispatchMessage(&msg);
        }
        EXPECT_TRUE(ready);
    });
}

TEST(MessageLoop, KillTimerInsideItsOwnHandler) {
    OnFreshThread([] {
        CRecordingWindow window([](CRecordingWindow& self, UINT message, WPARAM id, LPARAM) -> LRESULT {
            // Killed during its first message. Left alone, a 10 ms timer would fire several times
            // in the 100 ms below.
            if (message == WM_TIMER) self.KillTimer(id);
            return 0;
        });
        ASSERT_TRUE(window.CreateMessageWindow("once"));
        window.SetTimer(3, 10);
        // Nothing sets this event, so the wait pumps for its full time.
        CEvent never;
        WaitPumping(never, 100);
        EXPECT_EQ(std::count(window.messages.begin(), window.messages.end(), WM_TIMER), 1);
    });
}

TEST(MessageLoop, QueueUsesOneDescriptor) {
    // Asks the system about each number below 4096; fcntl fails for those that aren't open.
    auto count = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; ++fd)
            n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    // The first queue of the process also makes the descriptor that all of them share for wakes.
    OnFreshThread([] {
        MSG msg;
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
    });
    OnFreshThread([&] {
        // Taken before this thread has a queue, so the queue's own descriptor is part of the
        // difference.
        int before = count();
        CRecordingWindow a, b;
        ASSERT_TRUE(a.CreateMessageWindow("a"));
        ASSERT_TRUE(b.CreateMessageWindow("b"));
        a.SetTimer(1, 1000);
        SetTimer(0, 0, 1000);
        CPipeWatcher watcher(a.m_hWnd, 1);  // its own two pipe ends
        watcher.Watch();
        PostMessage(b.m_hWnd, WM_TEST, 0, 0);
        // One for the queue and two for the pipe. Two windows, two timers, a watch and a post add
        // none.
        EXPECT_EQ(count() - before, 1 + 2);
    });
}

}  // namespace
