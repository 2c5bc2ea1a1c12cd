// The stop's order and times on a clock of the test's own, against the real named mutexes: what
// exists during each pause, how often the engine's kill mutex is renewed, and that all are gone
// afterwards.
#include "removal/StopAllPrograms.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "tests/platform/TempRoot.h"

namespace {

const char* const kKills[] = {"KillBrackenfold", "KillSpindrel", "KillSpindrelMonitor",
                              "KillBrackenfoldTrevallo"};

// What a pause saw: its length and which kill mutexes existed, in kKills' order.
struct Pause {
    int64_t ms;
    std::vector<bool> held;
    int engineKillHandles;  // this process's open handles to the engine's kill mutex
};

int OpenHandles(const std::string& file) {
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == file) ++count;
    }
    return count;
}

struct Case {
    const char* what;
    std::optional<int> engineLeavesAfter;  // pauses; nullopt: no engine; -1: it never leaves
    bool monitorEngineKillRefused;         // someone outside the protocol holds "KillSpindrel"
    int renewals;
};

const Case kCases[] = {
    {"no engine", std::nullopt, false, 0},
    {"engine leaves after 5 s", 5, false, 5},
    {"engine never leaves", -1, false, 90},
    {"a kill mutex cannot be made", 2, true, 2},
};

TEST(StopAllPrograms, OrderAndTimesOnATestClock) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        std::string error;
        ASSERT_TRUE(paths::MakeDirs(paths::LocksDir(), error)) << error;
        NamedMutex engine;
        if (c.engineLeavesAfter) engine = NamedMutex("BrackenfoldEngineApp");
        int blocker = -1;
        if (c.monitorEngineKillRefused) {
            blocker =
                open((paths::LocksDir() + "/KillSpindrel").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_EQ(flock(blocker, LOCK_EX), 0);
        }
        const std::string engineKill = paths::LocksDir() + "/KillBrackenfold";

        int64_t now = 5'000'000;
        std::vector<Pause> pauses;
        StopClock clock{
            [&] { return now; },
            [&](int64_t ms) {
                Pause pause{ms, {}, OpenHandles(engineKill)};
                for (const char* kill : kKills)
                    pause.held.push_back(NamedMutex::Exists(kill));
                pauses.push_back(pause);
                now += ms;
                if (c.engineLeavesAfter && static_cast<int>(pauses.size()) == *c.engineLeavesAfter)
                    engine.Close();
            }};
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        StopAllPrograms(clock);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        ASSERT_EQ(pauses.size(), static_cast<size_t>(c.renewals) + 1);
        for (int i = 0; i < c.renewals; ++i) {
            EXPECT_EQ(pauses[i].ms, 1000) << i;
            EXPECT_EQ(pauses[i].engineKillHandles, 1) << "renewal " << i << " left an old handle open";
        }
        const Pause& last = pauses.back();
        EXPECT_EQ(last.ms, 3000);
        EXPECT_EQ(now - 5'000'000, c.renewals * 1000 + 3000);
        for (const Pause& pause : pauses) {
            EXPECT_EQ(pause.held[0], c.renewals > 0);
            // A refused "KillSpindrel" shows as existing: its blocker holds the file.
            EXPECT_TRUE(pause.held[1]);
            EXPECT_TRUE(pause.held[2]);
            EXPECT_TRUE(pause.held[3]);
        }
        if (c.renewals == 0) {
            EXPECT_FALSE(std::filesystem::exists(engineKill)) << "made without an engine";
        }
        if (blocker >= 0) close(blocker);
        for (const char* kill : kKills)
            EXPECT_FALSE(NamedMutex::Exists(kill)) << kill << " stayed";
        EXPECT_EQ(OpenHandles(engineKill), 0);
    }
}

}  // namespace
