/*
 * Drives CClientConnectionList with fake sockets and checks its records, its call-outs and the
 * worker that removes idle machines. The fixture builds the list with hooks that write down what
 * they are told, and most tests move a fake clock by hand, then wake the worker and wait for the
 * outcome. Hooks may run on the worker's thread, so the notes they share with the test are guarded
 * by m_mutex or are atomic. Reading audits or notes also empties them, so an expectation covers
 * only what happened since the last read.
 */
#include "engine/core/ClientConnectionList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/rules/EngineStrings.h"
#include "shared/records/LogEvent.h"
#include "tests/engine/core/FakeProxiedClient.h"

namespace {

using namespace std::chrono_literals;

struct AuditLine {
    std::string user;
    uint32_t event;
    std::string text;
    bool operator==(const AuditLine&) const = default;
};

// Lets a failed comparison print readable lines. It stands in the same namespace as AuditLine so
// that argument-dependent lookup finds it from inside GoogleTest.
std::ostream& operator<<(std::ostream& out, const AuditLine& line) {
    return out << "{" << line.user << ", " << line.event << ", " << line.text << "}";
}

// Waits up to `limit` for `condition`.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it gets one more try after the last sleep
    // and a slow machine does not fail a condition that has just come true.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ClientListTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterEngineStrings(); }
    void TearDown() override {
        // The probe threads call into m_list, so they are joined before it goes; destroying a
        // thread that is still joinable would also end the program.
        for (auto& probe : m_probes)
            probe.join();
        // Destroyed here and not with the fixture: members go in reverse order of declaration, so
        // the mutex and the notes that the hooks use would be gone before the list.
        m_list.reset();
    }

    CClientConnectionList& Make(int32_t timeout = 300, bool fakeClock = true) {
        ClientListHooks hooks;
        hooks.audit = [this](const std::string& user, const std::string&, uint32_t, uint32_t event,
                             const std::string& text) {
            ProbeLock();
            std::lock_guard lock(m_mutex);
            if (!user.empty()) m_audits.push_back({user, event, text});  // the engine drops the rest
        };
        hooks.addSecondsOnline = [this](const std::string& user, uint32_t seconds) {
            ProbeLock();
            std::lock_guard lock(m_mutex);
            m_online.emplace_back(user, seconds);
        };
        hooks.assumedUser = [this](const std::string& address, std::string& user, std::string& text) {
            ProbeLock();
            std::lock_guard lock(m_mutex);
            // Counted before the address is compared, so a question that finds nobody counts as
            // well. The once-a-minute test relies on this.
            ++m_assumedAsked;
            if (address != m_assumedAddress) return false;
            user = "erin";
            text = "Erin Example";
            return true;
        };
        hooks.authenticate = [](const std::string& user, const std::string& password, std::string& text) {
            if (password != "secret") return false;
            text = user + " text";
            return true;
        };
        // Notes the password before answering, so a refused change shows up in m_newPasswords too,
        // while one stopped earlier by a wrong old password does not. The accepted password is not
        // stored: the authenticate hook goes on taking "secret".
        hooks.changePassword = [this](const std::string& user, const std::string& newPassword) {
            std::lock_guard lock(m_mutex);
            m_newPasswords.push_back(user + ":" + newPassword);
            return newPassword != "refused";
        };
        hooks.clientAdded = [this](const CClientConnection& r) { Note("added " + r.m_key); };
        hooks.clientRemoved = [this](const CClientConnection& r) { Note("removed " + r.m_key); };
        hooks.clientChanged = [this](const CClientConnection& r) { Note("changed " + r.m_key); };
        hooks.changesHeard = [this] { return m_heard.load(); };
        hooks.lastClientGone = [this] {
            ProbeLock();
            Note("last gone");
        };
        hooks.loadTextOnly = [] { return true; };
        // Without this hook the list falls back on its own clock, and Advance has no effect on it.
        if (fakeClock) hooks.clock = [this] { return m_nowMs.load(); };
        m_list = std::make_unique<CClientConnectionList>(timeout, std::move(hooks));
        return *m_list;
    }

    // Only moves the clock; the worker is not told. A test that expects a removal calls WakeWorker
    // afterwards.
    void Advance(int64_t seconds) { m_nowMs += seconds * 1000; }

    // Call-outs must come after the list's lock is released: another thread must get it meanwhile.
    void ProbeLock() {
        if (!m_probing) return;
        std::promise<void> done;
        std::future<void> got = done.get_future();
        {
            std::lock_guard lock(m_mutex);
            // GetCount needs the list's lock. If the thread making the call-out still holds it,
            // the probe cannot finish, the wait below runs out after two seconds and the call-out
            // is counted as locked. The probe then ends by itself once the lock is free, and is
            // joined in TearDown.
            m_probes.emplace_back([this, done = std::move(done)]() mutable {
                m_list->GetCount();
                done.set_value();
            });
        }
        if (got.wait_for(2s) != std::future_status::ready) ++m_lockedCallOuts;
    }

    void Note(const std::string& what) {
        std::lock_guard lock(m_mutex);
        m_notes.push_back(what);
    }
    std::vector<std::string> Notes() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_notes, {});
    }
    std::vector<AuditLine> Audits() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_audits, {});
    }
    CClientConnection Record(const std::string& key) {
        // An unknown key is no error here: the caller gets a default-constructed record, so a test
        // that needs to know whether the machine exists asks IsKnown.
        CClientConnection found;
        m_list->SendAll([&](const CClientConnection& r) {
            if (r.m_key != key) return;
            found.CopyFrom(r);
            found.m_openConnections = r.m_openConnections;  // not in the image
        });
        return found;
    }

    // Milliseconds, while records hold whole seconds; hence the division by 1000 where a test
    // compares times. Atomic because the worker reads it while a test moves it.
    std::atomic<int64_t> m_nowMs{1'700'000'000'000};
    CDalvantoSocket m_server;
    std::unique_ptr<CClientConnectionList> m_list;
    std::recursive_mutex m_mutex;
    // A plain bool, so it is set before Make, ahead of any call-out that could read it.
    bool m_probing = false;
    std::vector<std::thread> m_probes;
    std::atomic<int> m_lockedCallOuts{0};
    std::vector<AuditLine> m_audits;
    std::vector<std::pair<std::string, uint32_t>> m_online;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_newPasswords;
    std::string m_assumedAddress;
    int m_assumedAsked = 0;
    std::atomic<bool> m_heard{true};
};

}  // namespace

TEST_F(ClientListTest, MachinesAreKeyedByAddressAndTheEnginesOwnRequestsShareTwoRecords) {
    auto& list = Make();
    // The last two sockets share an address but differ in their flags. The flags decide the key,
    // so they end up in two records, neither of them named 127.0.0.1.
    CFakeProxiedClient a("192.168.0.7"), b("192.168.0.7", 2), prefetch("127.0.0.1", 3),
        scheduler("127.0.0.1", 4);
    prefetch.m_prefetch = true;
    scheduler.m_scheduler = true;
    list.AddConnection(&a, &m_server, false);
    list.AddConnection(&a, &m_server, false);  // one socket counts once
    EXPECT_EQ(Record("192.168.0.7").m_openConnections, 1);
    list.AddConnection(&b, &m_server, false);
    list.AddConnection(&prefetch, &m_server, false);
    list.AddConnection(&scheduler, &m_server, false);
    // Adding the first socket again gives no note, as nothing changed; the second socket of that
    // machine gives "changed" and not another "added".
    EXPECT_EQ(Notes(), (std::vector<std::string>{"added 192.168.0.7", "changed 192.168.0.7", "added Prefetch",
                                                 "added Scheduler"}));
    // Three records exist by now, but the two for the engine's own requests are not counted as
    // machines.
    EXPECT_EQ(list.GetCount(), 1);
    CClientConnection record = Record("192.168.0.7");
    EXPECT_EQ(record.m_openConnections, 2);
    EXPECT_EQ(record.m_clientAddress, "192.168.0.7");
    EXPECT_EQ(record.m_loadTextOnly, 1);
    EXPECT_EQ(record.m_firstSeen, record.m_lastActivity);
    EXPECT_EQ(Record("Prefetch").m_prefetchFlag, 1);
    EXPECT_EQ(Record("Scheduler").m_schedulerFlag, 1);
    EXPECT_TRUE(list.IsKnown("Prefetch"));
    // Unlike the count of open connections, the service log gets a line for each AddConnection,
    // also for the repeated one.
    EXPECT_EQ(a.Log(), (std::vector<ServiceLogLine>{{"192.168.0.7", 1, kLogCreated, ""},
                                                    {"192.168.0.7", 1, kLogCreated, ""}}));

    list.SetCurrentServer("192.168.0.7", "www.example.org");
    EXPECT_EQ(list.GetCurrentServer("192.168.0.7"), "www.example.org");
    EXPECT_EQ(list.GetCurrentServer("10.9.9.9"), "");
}

TEST_F(ClientListTest, DeadOrForeignSocketsAreIgnored) {
    auto& list = Make();
    auto* gone = new CFakeProxiedClient("192.168.0.7");
    // The pointer is kept on purpose: the list is handed the address of a client that no longer
    // exists and must neither record it nor log it in.
    delete gone;
    list.AddConnection(gone, &m_server, false);
    CDalvantoSocket plain;
    list.AddConnection(&plain, &m_server, false);
    CFakeProxiedClient alive("192.168.0.8");
    list.AddConnection(&alive, nullptr, false);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(Notes().empty());
    // The password is the right one, so the refusal can only come from the socket.
    EXPECT_FALSE(list.LoginClient(gone, &m_server, "bob", "secret"));
}

TEST_F(ClientListTest, AMachineIdleLongerThanTheTimeOutGoesAlsoWithAConnectionOpen) {
    auto& list = Make(300);
    CFakeProxiedClient a("192.168.0.7"), b("192.168.0.8");
    list.AddConnection(&a, &m_server, false);
    Advance(100);
    list.AddConnection(&b, &m_server, false);
    Advance(200);  // a idle 300 s: kept
    // The limit itself still counts as in time: at 300 seconds the first machine stays, at 301 it
    // goes. The second was added at 100, so it has been idle for 201 seconds by then and goes
    // after the next 100, at 301 of its own.
    list.WakeWorker();
    // That something does not happen cannot be polled for, so the worker simply gets time to do it
    // wrongly.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(list.IsKnown("192.168.0.7"));
    Advance(1);  // 301 s
    list.WakeWorker();
    ASSERT_TRUE(Eventually([&] { return !list.IsKnown("192.168.0.7"); }));
    EXPECT_TRUE(list.IsKnown("192.168.0.8"));
    EXPECT_EQ(list.GetCount(), 1);
    Advance(100);
    list.WakeWorker();
    ASSERT_TRUE(Eventually([&] { return !list.IsKnown("192.168.0.8"); }));
    // The last-client call-out comes once, after the second removal, and not for the first, when a
    // machine was still there.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"added 192.168.0.7", "added 192.168.0.8",
                                                 "removed 192.168.0.7", "removed 192.168.0.8", "last gone"}));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ClientListTest, MachinesAreKeptAtLeastFiveSeconds) {
    auto& list = Make(300);
    CFakeProxiedClient a("192.168.0.7");
    list.AddConnection(&a, &m_server, false);
    Advance(5);
    // With a timeout of 2 the machine would be overdue at 5 seconds. It is kept because the
    // minimum of five applies, and goes at 6.
    list.SetIdleTimeout(2);  // wakes the worker
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(list.IsKnown("192.168.0.7"));
    Advance(1);
    list.WakeWorker();
    EXPECT_TRUE(Eventually([&] { return !list.IsKnown("192.168.0.7"); }));
}

TEST_F(ClientListTest, TheWorkerWakesByItselfWhenAMachineRunsIdle) {
    auto& list = Make(1, false);  // the system clock; five seconds at least
    CFakeProxiedClient a("192.168.0.7");
    list.AddConnection(&a, &m_server, false);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return !list.IsKnown("192.168.0.7"); }, 10s));
    // The start is taken after the machine was added, so the wait measured here can fall a little
    // short of five seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
    // The worker tells once it has let go of the list's lock: a moment after the record went.
    std::vector<std::string> notes;
    EXPECT_TRUE(Eventually(
        [&] {
            // Notes() empties the store, so the lines from each poll are collected; otherwise a
            // poll that came between two notes would lose the earlier one.
            for (std::string& note : Notes())
                notes.push_back(std::move(note));
            return !notes.empty() && notes.back() == "last gone";
        },
        5s));
}

TEST_F(ClientListTest, CallsOutAfterReleasingTheLock) {
    m_probing = true;
    auto& list = Make(300);
    CFakeProxiedClient a("192.168.0.7");
    m_assumedAddress = "192.168.0.7";
    list.AddConnection(&a, &m_server, false);  // assumed user, audit
    Advance(10);
    list.Release(&a);              // online seconds, audit
    EXPECT_TRUE(list.Logout(&a));  // audit, last machine gone
    EXPECT_EQ(m_online, (std::vector<std::pair<std::string, uint32_t>>{{"erin", 10}}));
    EXPECT_EQ(m_lockedCallOuts, 0);
    // Zero locked call-outs would also be the result if no hook had run. This makes sure that the
    // probes were really made.
    EXPECT_GE(m_probes.size(), 5u);
}

TEST_F(ClientListTest, LoginsLogoutsAndPasswordChanges) {
    auto& list = Make();
    CFakeProxiedClient a("192.168.0.7");
    ASSERT_TRUE(list.LoginClient(&a, &m_server, "bob", "secret"));  // unknown machine: added first
    // The machine was unknown before the login, yet its creation is audited under bob, ahead of
    // the login line.
    EXPECT_EQ(Audits(), (std::vector<AuditLine>{{"bob", kLogCreated, "HTTP Proxy"}, {"bob", kLogLogin, ""}}));
    EXPECT_EQ(a.m_user, "bob");
    EXPECT_EQ(a.m_userText, "bob text");
    EXPECT_FALSE(a.m_assumed);
    CClientConnection record = Record("192.168.0.7");
    EXPECT_EQ(record.m_userName, "bob");
    EXPECT_EQ(record.m_loginTime, CTime(m_nowMs / 1000));

    ASSERT_TRUE(list.LoginClient(&a, &m_server, "carol", "secret"));
    // Logging in as someone else on the same machine first closes the earlier user's session in
    // the audit.
    EXPECT_EQ(Audits(), (std::vector<AuditLine>{{"bob", kLogLogout, ""}, {"carol", kLogLogin, ""}}));
    EXPECT_EQ(a.m_user, "carol");

    size_t logged = a.Log().size();
    EXPECT_FALSE(list.LoginClient(&a, &m_server, "dave", "wrong"));
    EXPECT_EQ(Audits(), (std::vector<AuditLine>{{"dave", kLogAuthorizationFailure, "dave"}}));
    // A failed LoginClient goes to the audit only. The AuthenticateClient call below, with true as
    // its last argument, also writes to the service log, where the tab in the name becomes a
    // space.
    EXPECT_EQ(a.Log().size(), logged);
    EXPECT_FALSE(list.AuthenticateClient(&a, &m_server, "dave\tx", "wrong", true));
    EXPECT_EQ(a.Log().back(), (ServiceLogLine{"192.168.0.7", 1, kLogAuthorizationFailure, "dave x"}));
    Audits();

    EXPECT_TRUE(list.ChangeClientPassword(&a, &m_server, "carol", "secret", "better"));
    EXPECT_EQ(Audits().back(), (AuditLine{"carol", kLogModify, "password change"}));
    // The old password is still "secret" after the successful change, because the hook only notes
    // the new one. This call therefore gets as far as the hook and fails there, while the next
    // fails at authentication and leaves no trace in m_newPasswords.
    EXPECT_FALSE(list.ChangeClientPassword(&a, &m_server, "carol", "secret", "refused"));
    EXPECT_FALSE(list.ChangeClientPassword(&a, &m_server, "carol", "wrong", "other"));
    EXPECT_EQ(m_newPasswords, (std::vector<std::string>{"carol:better", "carol:refused"}));
    Audits();

    list.RenameUser("carol", "caroline");
    EXPECT_EQ(Record("192.168.0.7").m_userName, "caroline");

    EXPECT_TRUE(list.Logout(&a));
    // The audit line carries the new name, so the rename reached the live session and not just
    // later logins.
    EXPECT_EQ(Audits(), (std::vector<AuditLine>{{"caroline", kLogLogout, ""}}));
    EXPECT_FALSE(list.IsKnown("192.168.0.7"));
    // The first logout removed the machine's record, so there is nothing left to log out.
    EXPECT_FALSE(list.Logout(&a));
    EXPECT_EQ(Notes().back(), "last gone");
}

TEST_F(ClientListTest, AMachineIsIdentifiedByItsAddressAtMostOnceAMinute) {
    auto& list = Make();
    m_assumedAddress = "192.168.0.20";
    CFakeProxiedClient assumed("192.168.0.20"), other("192.168.0.21"), noService("192.168.0.22");
    noService.m_hasService = false;
    m_assumedAddress = "192.168.0.20";
    list.AddConnection(&assumed, &m_server, false);
    EXPECT_EQ(Audits(),
              (std::vector<AuditLine>{{"erin", kLogLogin, "assumed"}, {"erin", kLogCreated, "HTTP Proxy"}}));
    EXPECT_EQ(assumed.m_user, "erin");
    EXPECT_EQ(assumed.m_userText, "Erin Example");
    EXPECT_TRUE(assumed.m_assumed);
    EXPECT_EQ(Record("192.168.0.20").m_assumed, 1);
    EXPECT_EQ(assumed.Log().back(), (ServiceLogLine{"192.168.0.20", 1, kLogCreated, "erin"}));

    list.AddConnection(&other, &m_server, false);
    // One question for each of the two machines. The second got no user, and that answer also
    // holds for the minute: at 30 seconds it is not asked about again, at 61 it is.
    EXPECT_EQ(m_assumedAsked, 2);
    Advance(30);
    list.AddConnection(&other, &m_server, false);
    EXPECT_EQ(m_assumedAsked, 2);
    Advance(31);
    m_assumedAddress = "192.168.0.21";
    list.AddConnection(&other, &m_server, false);
    EXPECT_EQ(m_assumedAsked, 3);
    EXPECT_EQ(other.m_user, "erin");
    Audits();

    m_assumedAddress = "192.168.0.22";
    list.AddConnection(&noService, &m_server, false);
    EXPECT_EQ(Audits(), (std::vector<AuditLine>{{"erin", kLogCreated, "HTTP Proxy"}}));  // no "assumed" login
}

TEST_F(ClientListTest, ABypassLastsThreeHundredSeconds) {
    // A long timeout keeps the machine's record from going idle while the bypass is being timed.
    auto& list = Make(3600);
    CFakeProxiedClient a("192.168.0.7"), stranger("192.168.0.99");
    list.AddConnection(&a, &m_server, false);
    EXPECT_EQ(list.GetBannedBypass(&a), 0);
    list.SetBannedBypass(&stranger, 1);  // unknown machine: nothing
    EXPECT_EQ(list.GetBannedBypass(&stranger), 0);

    list.SetBannedBypass(&a, 1);
    Advance(300);
    EXPECT_EQ(list.GetBannedBypass(&a), 1);
    Advance(1);
    EXPECT_EQ(list.GetBannedBypass(&a), 0);
    // Back to 300 seconds, where the bypass was still valid a moment ago. It stays 0 because the
    // reading at 301 wiped it.
    Advance(-1);
    EXPECT_EQ(list.GetBannedBypass(&a), 0);  // cleared, not merely expired

    list.SetBannedBypass(&a, 1);
    Advance(200);
    ASSERT_TRUE(list.LoginClient(&a, &m_server, "bob", "secret"));  // a login does not lengthen it
    // This is 301 seconds after the bypass was set but only 101 after the login, so a login that
    // restarted the time would show here.
    Advance(101);
    EXPECT_EQ(list.GetBannedBypass(&a), 0);
}

TEST_F(ClientListTest, ReleasingConnections) {
    auto& list = Make();
    CFakeProxiedClient a("192.168.0.7", 1), b("192.168.0.7", 2), other("192.168.0.8");
    ASSERT_TRUE(list.LoginClient(&a, &m_server, "bob", "secret"));
    list.AddConnection(&b, &m_server, false);
    Audits();
    Advance(10);
    list.Release(&a);
    EXPECT_EQ(Record("192.168.0.7").m_openConnections, 1);
    EXPECT_EQ(Audits(), (std::vector<AuditLine>{{"bob", kLogTerminated, ""}}));
    EXPECT_EQ(a.Log().back(), (ServiceLogLine{"192.168.0.7", 1, kLogTerminated, ""}));
    // Ten seconds passed between login and release, and they are credited to the user when the
    // connection closes, not at logout.
    EXPECT_EQ(m_online, (std::vector<std::pair<std::string, uint32_t>>{{"bob", 10}}));
    list.Release(&b);
    // Releasing the same socket twice must not take the count below zero.
    list.Release(&b);
    EXPECT_EQ(Record("192.168.0.7").m_openConnections, 0);

    // Clears the "added" and "changed" notes so that only the removal is compared below.
    Notes();
    list.Release(&other);  // unknown, and no client socket is open: every machine goes
    EXPECT_FALSE(list.IsKnown("192.168.0.7"));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"removed 192.168.0.7", "last gone"}));
}

TEST_F(ClientListTest, NotingTheServer) {
    auto& list = Make();
    CFakeProxiedClient a("192.168.0.7");
    list.AddConnection(&a, &m_server, false);
    Notes();
    Advance(5);
    list.NoteServer(&a, &m_server, true);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"changed 192.168.0.7"}));
    // The time moved on by five seconds since the connection was added, so the call itself must
    // have refreshed the last activity.
    EXPECT_EQ(Record("192.168.0.7").m_lastActivity, CTime(m_nowMs / 1000));
}

TEST_F(ClientListTest, ChangesAreToldOnlyWhileAProgramHearsThem) {
    auto& list = Make();
    CFakeProxiedClient a("192.168.0.7"), b("192.168.0.7", 2);
    m_heard = false;
    list.AddConnection(&a, &m_server, false);
    list.AddConnection(&b, &m_server, false);
    list.NoteServer(&a, &m_server, true);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"added 192.168.0.7"}));  // a new machine is told always
    // Only the telling is left out: the second connection was counted although nobody heard of it.
    EXPECT_EQ(Record("192.168.0.7").m_openConnections, 2);
    m_heard = true;
    list.NoteServer(&b, &m_server, true);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"changed 192.168.0.7"}));
}

TEST_F(ClientListTest, ManyThreadsAndTheWorker) {
    // The clock thread moves on a second about every millisecond, so with a timeout of five,
    // machines can run idle and be removed while the other threads are still using them.
    auto& list = Make(5);
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop) {
            Advance(1);
            list.WakeWorker();
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                CFakeProxiedClient client("192.168.1." + std::to_string(t * 10 + i % 3), i);
                client.m_prefetch = i % 7 == 0;
                list.AddConnection(&client, &m_server, i % 2 == 0);
                // The result is not checked, as is that of the calls below: the worker may remove
                // the machine between any two of them.
                if (i % 5 == 0) list.LoginClient(&client, &m_server, "user" + std::to_string(t), "secret");
                list.SetBannedBypass(&client, 1);
                list.GetBannedBypass(&client);
                list.NoteServer(&client, &m_server, true);
                list.RenameUser("user1", "user1b");
                if (i % 11 == 0) list.Logout(&client);
                list.Release(&client);
                EXPECT_GE(list.GetCount(), 0);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Stopped only after the workers are done, so removals go on during their whole run. From here
    // the test moves the clock itself.
    stop = true;
    clock.join();
    EXPECT_TRUE(Eventually([&] {
        // Ten seconds exceed the timeout of five, so whatever machine is left becomes overdue at
        // the first try; the further tries give the worker time to get to it.
        Advance(10);
        list.WakeWorker();
        return list.GetCount() == 0;
    }));
}
