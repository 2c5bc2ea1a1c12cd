#include "platform/NamedMutex.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <barrier>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/Paths.h"
#include "tests/platform/TempRoot.h"

extern char** environ;

namespace {

// Starts a program in a process group of its own, with this process's environment.
pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunToEnd(std::vector<std::string> args) {
    return ExitCode(Spawn(std::move(args)));
}

// Waits for another process to take the mutex.
// Whether the mutex's existence becomes `wanted` within the limit.
bool BecomesWithin(const char* name, bool wanted, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (NamedMutex::Exists(name) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool AppearsWithin(const char* name, std::chrono::seconds limit) {
    return BecomesWithin(name, true, limit);
}

}  // namespace

TEST(NamedMutex, ExistsWhileAnyHandleIsOpen) {
    TempRoot root;
    EXPECT_FALSE(NamedMutex::Exists("BrackenfoldEngineApp"));
    NamedMutex first("BrackenfoldEngineApp");
    ASSERT_TRUE(first) << first.Error();
    EXPECT_FALSE(first.AlreadyExisted());
    EXPECT_TRUE(NamedMutex::Exists("BrackenfoldEngineApp"));
    EXPECT_FALSE(NamedMutex::Exists("KillBrackenfold"));

    NamedMutex second("BrackenfoldEngineApp");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second.AlreadyExisted());
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(NamedMutex::Exists("BrackenfoldEngineApp"));

    NamedMutex moved = std::move(second);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_TRUE(NamedMutex::Exists("BrackenfoldEngineApp"));
    moved = NamedMutex();  // releases what it held
    EXPECT_FALSE(NamedMutex::Exists("BrackenfoldEngineApp"));
    EXPECT_FALSE(NamedMutex("BrackenfoldEngineApp").AlreadyExisted());
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/locks/BrackenfoldEngineApp"));
}

// A shell holds a mutex with flock(1), and sees ours the same way.
TEST(NamedMutex, SharesTheLockFilesWithFlock) {
    TempRoot root;
    std::string error;
    ASSERT_TRUE(paths::MakeDirs(paths::LocksDir(), error)) << error;
    std::string file = paths::LocksDir() + "/KillBrackenfold";
    pid_t holder = Spawn({"flock", "-o", "-s", file, "sleep", "30"});
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(AppearsWithin("KillBrackenfold", std::chrono::seconds(10)));
    EXPECT_TRUE(NamedMutex("KillBrackenfold").AlreadyExisted());
    EXPECT_TRUE(NamedMutex::Exists("KillBrackenfold"));
    kill(-holder, SIGKILL);  // the holder dies without letting go itself
    EXPECT_EQ(ExitCode(holder), 128 + SIGKILL);
    // flock's child may still be on its way out when flock itself has been reaped.
    EXPECT_TRUE(BecomesWithin("KillBrackenfold", false, std::chrono::seconds(5)));

    {
        NamedMutex ours("KillSpindrel");
        ASSERT_TRUE(ours);
        std::string ourFile = paths::LocksDir() + "/KillSpindrel";
        EXPECT_EQ(RunToEnd({"flock", "-n", "-x", ourFile, "true"}), 1);
        EXPECT_EQ(RunToEnd({"flock", "-n", "-s", ourFile, "true"}), 0);
    }
    EXPECT_EQ(RunToEnd({"flock", "-n", "-x", paths::LocksDir() + "/KillSpindrel", "true"}), 0);
}

// Many lookers at once never see a mutex that nobody holds, though each holds the file for a moment,
// and of many creators at once exactly one comes first.
TEST(NamedMutex, LookersAreNotHolders) {
    TempRoot root;
    NamedMutex("KillSpindrelMonitor").Close();  // makes the lock file
    constexpr int kThreads = 4;
    std::atomic<int> seen{0}, first{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                seen += NamedMutex::Exists("KillSpindrelMonitor");
            for (int round = 0; round < 50; ++round) {
                start.arrive_and_wait();
                NamedMutex mutex("KillBrackenfoldTrevallo");
                first += !mutex.AlreadyExisted();
                start.arrive_and_wait();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(first, 50);
}

TEST(NamedMutex, FailuresNameThePath) {
    TempRoot root;
    std::ofstream(root.Path() + "/file") << "x";
    std::string locks = root.Use("file/root") + "/locks";
    NamedMutex mutex("KillBrackenfold");
    EXPECT_FALSE(mutex.IsOpen());
    EXPECT_NE(mutex.Error().find(locks), std::string::npos) << mutex.Error();
    EXPECT_FALSE(NamedMutex::Exists("KillBrackenfold"));

    root.Use("ok");
    for (const char* bad : {"", ".", "..", "a/b", "../KillBrackenfold"}) {
        NamedMutex invalid(bad);
        EXPECT_FALSE(invalid.IsOpen()) << bad;
        EXPECT_NE(invalid.Error().find("invalid"), std::string::npos) << bad;
        EXPECT_FALSE(NamedMutex::Exists(bad));
    }
}
