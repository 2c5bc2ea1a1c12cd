// Sixteen threads on one user database at once: logins, counters, password changes, renames that
// the selections follow, saves, and selection tests that consult the database while it changes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/rules/Users.h"
#include "shared/records/UsersAndGroups.h"
#include "tests/platform/TempRoot.h"

namespace {

// The expected totals come from these two: 16 * 400 = 6400 for a counter that every thread raises
// by one each round.
constexpr int kThreads = 16;
constexpr int kRounds = 400;

// GroupsOf captures nothing, so it reaches the database through this pointer. It is set before the
// lookup is installed.
CUsers* g_users = nullptr;
bool GroupsOf(std::string_view user, std::vector<std::string>& groups) {
    return g_users->GetUserGroups(user, groups);
}

std::string Own(int thread) {
    return "user" + std::to_string(thread);
}

}  // namespace

// Each thread works on its own user and on the shared "counter", while thread 0 renames "rover"
// and threads 1 and 2 save. Exact totals at the end show whether an update was lost.
TEST(UsersStress, ConcurrentLoginsCountersRenamesAndSavesLoseNothing) {
    TempRoot temp;
    std::string file = temp.Path() + "/Brackenfold.Users";
    CUsers users(file);
    g_users = &users;
    CUsersAndGroups::SetGroupLookup(GroupsOf);

    CUsersAndGroups selection(0);
    selection.m_groups.AddGroup("staff");
    selection.m_users.AddGroup("rover");
    users.SetRenameHook(
        [&](const std::string& oldId, const std::string& newId) { selection.RenameUser(oldId, newId); });
    // Atomic because the notifier callbacks run on the worker threads.
    std::atomic<uint64_t> watcherNotices{0}, broadcasts{0};
    users.SetNotifier({[&](uint32_t, const CDVObject& record) {
                           broadcasts += dynamic_cast<const CUser&>(record).m_password.empty() ? 0 : 1;
                       },
                       [&](const std::string&, uint32_t, const CDVObject&) { ++watcherNotices; }});

    auto add = [&](const std::string& id, std::vector<std::string> groups) {
        auto user = std::make_unique<CUser>();
        user->m_userId = id;
        user->m_password = "pw";
        user->m_groups = std::move(groups);
        user->m_audit = 1;
        auto entry = std::make_unique<CUserAssume>();
        entry->m_machine = "10.0.0." + std::to_string(id.size());
        user->m_assumes.push_back(std::move(entry));
        // Read before the move, which leaves user empty.
        uint32_t id32 = user->GetId();
        users.Add(std::move(user), false);
        return id32;
    };
    add("counter", {"staff"});
    uint32_t roverId = add("rover", {});
    for (int t = 0; t < kThreads; ++t)
        add(Own(t), {"staff"});

    std::atomic<int> failures{0};
    auto work = [&](int t) {
        std::string own = Own(t), fullName;
        for (int n = 0; n < kRounds; ++n) {
            users.AddBytesToClient("counter", 1);
            // Two added and one taken away leave one per round, 400 at the end, and the counter
            // never drops below zero on the way.
            users.AddBytesFromClient(own, 2);
            users.SubtractBytesFromClient(own, 1);
            users.AddSecondsOnline(own, 1);
            if (!users.Authenticate(own, std::nullopt, fullName)) ++failures;
            // The selection does not name this user, so the answer comes from its group staff
            // through GroupsOf, back into the database.
            if (!selection.AppliesToUser(own, false)) ++failures;
            // The result is ignored, as thread 0 may be renaming rover at this moment.
            selection.AppliesToUser("rover", false);
            users.IsAuditEnabled(own, 2);
            std::string assumed;
            users.FindAssumedUser("10.0.0.5", assumed);
            // True for n = 0, 50, ... 350, so eight changes per thread and 128 broadcasts in all.
            if (n % 50 == 0) {
                bool refused;
                if (!users.ChangePassword(own, "pw" + std::to_string(n), refused)) ++failures;
            }
            if (t == 0 && n % 20 == 0) {
                CUser incoming;
                {
                    // FindById gives a pointer into the database, so the lock is held while the
                    // record is copied. It is released before Modify, which calls the rename hook.
                    CSingleLock lock(&users.GetLock(), TRUE);
                    incoming.CopyFrom(*users.FindById(roverId));
                }
                incoming.m_userId = incoming.m_userId == "rover" ? "rover2" : "rover";
                if (!users.Modify(incoming, nullptr, n % 40 == 0)) ++failures;
            }
            if (t == 1 && n % 25 == 0) users.Save();
            if (t == 2 && n % 10 == 0) users.SaveIfDirty();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures, 0);
    // Four counter calls a round, each with one watcher notice: 16 * 400 * 4 = 25600.
    EXPECT_EQ(watcherNotices, uint64_t{kThreads} * kRounds * 4);
    EXPECT_EQ(broadcasts, uint64_t{kThreads} * (kRounds / 50));
    {
        CSingleLock lock(&users.GetLock(), TRUE);
        EXPECT_EQ(users.Find("counter")->m_accounting[CUser::kBytesToClient].m_amount,
                  uint64_t{kThreads} * kRounds);
        // Found by ID, so the check holds whichever of its two names rover ended with.
        const CUser* rover = users.FindById(roverId);
        EXPECT_TRUE(selection.m_users.Contains(rover->m_userId)) << rover->m_userId;
        EXPECT_EQ(users.Find(Own(3))->m_accounting[CUser::kBytesFromClient].m_amount, uint64_t{kRounds});
    }
    users.Save();
    CUsers reloaded(file);
    CSingleLock lock(&reloaded.GetLock(), TRUE);
    EXPECT_EQ(reloaded.Find("counter")->m_accounting[CUser::kBytesToClient].m_amount,
              uint64_t{kThreads} * kRounds);
    EXPECT_EQ(reloaded.Find(Own(7))->m_accounting[CUser::kSecondsOnline].m_amount, uint64_t{kRounds});
    // The lookup goes first, so GroupsOf cannot be called once the pointer is null.
    CUsersAndGroups::SetGroupLookup(nullptr);
    g_users = nullptr;
}
