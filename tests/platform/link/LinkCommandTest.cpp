// The link's shell commands: what reaches them, what they cannot be made to run, and their limits.
#include "platform/link/LinkCommand.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/link/CommandDialBackEnd.h"
#include "tests/platform/TempRoot.h"

namespace {

// A file that cannot be opened gives an empty string. The polling loops below count on this,
// reading it as "not written yet" or "process gone".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

DialEntry Named(const std::string& name) {
    DialEntry entry;
    entry.name = name;
    return entry;
}

class LinkCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A script that records its arguments, the DIAL_ values and its input.
        m_script = m_root.Path() + "/record.sh";
        // The first argument is a path prefix for the three record files. Arguments are written
        // one per line, so an argument split in two would show as an extra line. The script also
        // prints to both output streams and ends with RECORD_STATUS, or 0 when that is not set.
        std::ofstream(m_script) << "#!/bin/sh\n"
                                   "out=\"$1\"\n"
                                   "printf '%s\\n' \"$@\" > \"$out.argv\"\n"
                                   "env > \"$out.env\"\n"
                                   "cat > \"$out.stdin\"\n"
                                   "echo first line\n"
                                   "echo \"the reason it failed\" >&2\n"
                                   "exit ${RECORD_STATUS:-0}\n";
        // The script is started by its path, so it needs the execute right as well.
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
        m_out = m_root.Path() + "/out";
    }

    CommandDialBackEnd BackEnd(const std::string& dial, const std::string& hangUp = "") {
        // The strings are captured by copy because the back end keeps the function after the
        // arguments are gone.
        return CommandDialBackEnd([=] { return DialCommands{dial, hangUp, "", ""}; });
    }

    TempRoot m_root;
    std::string m_script;
    std::string m_out;
};

TEST_F(LinkCommandTest, PasswordOnlyOnStandardInputAndEntryValuesUnchanged) {
    // Values that a shell would act on if they were ever pasted into a command line.
    const std::string hostile = "evil; touch " + m_root.Path() + "/ran-1 \"'$(touch " + m_root.Path() +
                                "/ran-2)`touch " + m_root.Path() + "/ran-3`";
    DialEntry entry{hostile, "user $(id)", "s3cret;$(touch " + m_root.Path() + "/ran-4)", "dom'ain", "555"};
    std::atomic<bool> cancel{false};
    DialFailure error;
    // The shell expands "$DIAL_ENTRY" once and does not evaluate the result, and the quotes keep
    // it a single argument.
    CommandDialBackEnd dialer = BackEnd(m_script + " " + m_out + " \"$DIAL_ENTRY\"");
    ASSERT_TRUE(dialer.Dial(entry, cancel, error)) << error.text;

    std::string env = ReadAll(m_out + ".env");
    EXPECT_NE(env.find("DIAL_ENTRY=" + hostile + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("DIAL_USER=user $(id)\n"), std::string::npos);
    EXPECT_NE(env.find("DIAL_DOMAIN=dom'ain\n"), std::string::npos);
    EXPECT_NE(env.find("DIAL_CALLBACK=555\n"), std::string::npos);
    EXPECT_EQ(env.find("s3cret"), std::string::npos) << "the password is in the environment";
    // Exactly two lines: the prefix and the whole name. A name broken at its spaces would give
    // more.
    EXPECT_EQ(ReadAll(m_out + ".argv"), m_out + "\n" + hostile + "\n");
    EXPECT_EQ(ReadAll(m_out + ".stdin"), entry.password + "\n");
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(std::filesystem::exists(m_root.Path() + "/ran-" + std::to_string(i))) << i;
}

// What the command printed comes first as the error text. Only a silent command gets a text made
// from its exit status or signal, so "exit 7" yields the sentence with 7, and SIGTERM gives code
// 128 + 15 = 143.
TEST_F(LinkCommandTest, FailureTexts) {
    struct Case {
        std::string command;
        std::string error;
        int code;  // exit status, or 128 + signal
    } cases[] = {
        {"RECORD_STATUS=3 " + m_script + " " + m_out, "the reason it failed", 3},
        {"exit 7", "Dial command exited with status 7", 7},
        // Only the last line counts, and only 512 bytes of it.
        {"echo early; printf '%0600d\\n' 0; exit 1", std::string(512, '0'), 1},
        {"kill -TERM $$", "Dial command was ended by signal 15", 128 + 15},
    };
    for (const Case& c : cases) {
        std::atomic<bool> cancel{false};
        DialFailure error;
        CommandDialBackEnd dialer = BackEnd(c.command);
        EXPECT_FALSE(dialer.Dial(Named("e"), cancel, error)) << c.command;
        EXPECT_EQ(error.text, c.error) << c.command;
        EXPECT_EQ(error.code, c.code) << c.command;
        EXPECT_EQ(dialer.State(Named("e")), LinkState::down);
    }
}

TEST_F(LinkCommandTest, CommandThatIgnoresItsInputIsNoHarm) {
    // The input is refused by a closed reader; the engine must neither die of SIGPIPE nor fail.
    LinkCommandResult result = LinkCommand::Run("exec 0<&-; exit 0", {}, std::string(4096, 'p') + "\n", 5000);
    EXPECT_TRUE(result.Succeeded());
}

TEST_F(LinkCommandTest, HangingCommandIsKilledWithItsGroupAtTheLimit) {
    const std::string pidFile = m_root.Path() + "/child.pid";
    auto started = std::chrono::steady_clock::now();
    // The shell waits on a child; both must go.
    LinkCommandResult result = LinkCommand::Run("sleep 60 & echo $! > " + pidFile + "; wait", {}, "", 300);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.Succeeded());
    // The bound is generous against the 300 ms limit but far below the 60 s sleep, so it fails
    // only if the kill did not work.
    EXPECT_LT(took, std::chrono::seconds(5));
    // The file holds $!, the pid of the background sleep and not of the shell, so this follows the
    // process that a kill of the shell alone would leave running.
    pid_t child = static_cast<pid_t>(std::stol(ReadAll(pidFile)));
    // Killed: gone, or a zombie of a parent that is gone too.
    bool gone = false;
    // The kill takes effect a little after Run returns, so this polls for up to 200 x 10 ms = 2 s.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::string stat = ReadAll("/proc/" + std::to_string(child) + "/stat");
        gone = stat.empty() || stat.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST_F(LinkCommandTest, ACommandDoesNotOutliveTheProcessWaitingForIt) {
    const std::string pidFile = m_root.Path() + "/group.pid";
    // The forked child plays the host process, so that its end can be watched from here without
    // ending the test program.
    pid_t waiter = fork();
    if (waiter == 0) {
        // The process ends while its command still runs, as a host that gives up waiting does.
        std::thread([&] {
            // $$ is the shell's own pid, which the parent later uses as the group id. The 60 s
            // limit is far away, so it cannot be what ends the command.
            LinkCommand::Run("echo $$ > " + pidFile + "; sleep 60 & wait", {}, "", 60000);
        }).detach();
        // Leaving before the command has written its pid would prove nothing, so the child waits
        // up to 5 s for the file.
        for (int i = 0; i < 500 && ReadAll(pidFile).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // std::exit runs exit handlers and static destructors, which _exit would skip, while the
        // detached thread is still inside Run. It does not unwind the stack or destroy the
        // fixture, so m_root's destructor does not run in the child.
        std::exit(0);
    }
    int status = 0;
    waitpid(waiter, &status, 0);
    std::string group = ReadAll(pidFile);
    ASSERT_FALSE(group.empty());
    pid_t leader = static_cast<pid_t>(std::stol(group));
    // Killed: every member of the group is gone or a zombie that waits for its reaper.
    auto liveMembers = [leader] {
        int live = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string stat = ReadAll(entry.path().string() + "/stat");
            // The process name stands in parentheses and may itself hold spaces or a ')', so the
            // fields are counted from the last one. In "1234 (sleep) S 1 1200" the rest reads as
            // state S, parent 1, group 1200. Entries of /proc without a readable stat give no ')'
            // and are skipped.
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 2));
            char state;
            long parent, group;
            if (fields >> state >> parent >> group && group == leader && state != 'Z' && state != 'X') ++live;
        }
        return live;
    };
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = liveMembers() == 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the command's group outlived its process";
}

TEST_F(LinkCommandTest, CancelEndsADialAtOnce) {
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    DialFailure error;
    CommandDialBackEnd dialer = BackEnd("sleep 60");
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(dialer.Dial(Named("e"), cancel, error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The thread refers to cancel on this stack and must be joined before either goes out of
    // scope; destroying a joinable std::thread ends the program.
    stopper.join();
}

TEST_F(LinkCommandTest, DialLimit) {
    std::atomic<bool> cancel{false};
    DialFailure error;
    CommandDialBackEnd dialer = BackEnd("sleep 60");
    dialer.SetLimits(200, 200);
    EXPECT_FALSE(dialer.Dial(Named("e"), cancel, error));
    EXPECT_NE(error.text.find("did not finish"), std::string::npos) << error.text;
    // A kill at the limit is reported like any death by signal: 128 + 9 = 137.
    EXPECT_EQ(error.code, 128 + 9) << "killed at its limit";
}

TEST_F(LinkCommandTest, StatusAndListCommands) {
    const std::string flag = m_root.Path() + "/up";
    const std::string count = m_root.Path() + "/asked";
    const std::string listed = m_root.Path() + "/listed";
    // The file "up" plays the link: dialing creates it, hanging up removes it, and the status
    // command tests for it. Status and list each append an empty line to a file of their own, so
    // the number of newlines is the number of times they ran.
    CommandDialBackEnd dialer([&] {
        return DialCommands{"touch " + flag, "rm -f " + flag, "echo >> " + count + "; test -e " + flag,
                            "echo >> " + listed + "; printf 'one\\r\\ntwo words\\n\\nthree'"};
    });
    DialEntry entry = Named("one");
    EXPECT_EQ(dialer.State(entry), LinkState::down);
    std::atomic<bool> cancel{false};
    DialFailure error;
    ASSERT_TRUE(dialer.Dial(entry, cancel, error));
    EXPECT_EQ(dialer.State(entry), LinkState::up);
    // Within 5 s the answer is reused.
    EXPECT_EQ(dialer.State(entry), LinkState::up);
    // Two runs for three questions: one before the dial and one after it. The dial must therefore
    // drop the remembered "down", though it is younger than 5 s.
    EXPECT_EQ(ReadAll(count), "\n\n");
    dialer.HangUp(entry);
    // The hang-up has to drop the remembered "up" in the same way, or this would still report the
    // link as up.
    EXPECT_EQ(dialer.State(entry), LinkState::down);
    // The carriage return is stripped, the blank line skipped, the space inside a name kept, and
    // the last line counts without a newline.
    EXPECT_EQ(dialer.ListEntries(entry), (std::vector<std::string>{"one", "two words", "three"}));
    EXPECT_EQ(dialer.ListEntries(entry).size(), 3u);
    EXPECT_EQ(ReadAll(listed), "\n") << "within 5 s the list is reused";
    // Without a list command, the configured name alone.
    EXPECT_EQ(BackEnd("true").ListEntries(entry), std::vector<std::string>{"one"});
    // Without a status command: up from a good dial until its hang-up.
    CommandDialBackEnd plain = BackEnd("true", "true");
    EXPECT_EQ(plain.State(entry), LinkState::down);
    ASSERT_TRUE(plain.Dial(entry, cancel, error));
    EXPECT_EQ(plain.State(entry), LinkState::up);
    plain.HangUp(entry);
    EXPECT_EQ(plain.State(entry), LinkState::down);
}

}  // namespace
