// This computer's own dialling over shell scripts as the profile's commands: what a dial hands the
// command, the notices and the end reaching the Qt thread, the tries of a failing dial, a hanging
// dial cancelled and its process group gone, the dials that place no call, and the entry kept.
#include "monitor/core/LocalDialer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/VantorixProfile.h"
#include "shared/records/PasswordScrambler.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtRaceCheck.h"

namespace {

// A file that cannot be opened gives an empty string, so tests can poll for content before the
// command has created the file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One progress signal. The defaulted comparison lets a test check the whole sequence of notices,
// order included, in one step.
struct Notice {
    int32_t state, error;
    std::string text;
    bool operator==(const Notice&) const = default;
};

// A started dialer on a clock that lets the settle time pass at once, with what it reported.
class LocalDialerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApplication();
        m_dir = m_root.Path() + "/dial";
        std::filesystem::create_directories(m_dir);
        m_dialer = std::make_unique<CLocalDialer>(std::make_shared<FakeLinkClock>());
        // Both signals are connected before the dialer starts, so no report can come before there
        // is someone to record it.
        QObject::connect(m_dialer.get(), &CLocalDialer::progress,
                         [this](int32_t state, int32_t error, const QString& text) {
                             m_notices.push_back({state, error, text.toStdString()});
                         });
        QObject::connect(m_dialer.get(), &CLocalDialer::dialEnded, [this](bool up) { m_ended = up; });
        ASSERT_TRUE(m_dialer->Start());
    }
    // The dialer must go first: m_notices and m_ended are declared after it and would be destroyed
    // before it, while its signals still write to them. A test that has already reset it loses
    // nothing.
    void TearDown() override { m_dialer.reset(); }

    // Tests call this after the dialer has started, so they depend on the command being read from
    // the profile when it is used.
    static void SetCommand(const char* name, const std::string& command) {
        vantorix::SetText(CLocalDialer::kSection, name, command);
    }
    void Choose(const std::string& entry) {
        m_dialer->SetEntryName(entry);
        m_dialer->SetUserId("alice");
        m_dialer->SetPassword("s3cret pass");
    }
    // True for either outcome, false if the end does not come in time. Look at m_ended for whether
    // the connection is up, and only after this has returned true.
    bool AwaitEnd() {
        return WaitUntil([&] { return m_ended.has_value(); });
    }

    TempRoot m_root;
    std::string m_dir;
    std::unique_ptr<CLocalDialer> m_dialer;
    std::vector<Notice> m_notices;
    // Empty until dialEnded arrives, which keeps "not ended yet" apart from "ended without a
    // connection".
    std::optional<bool> m_ended;
};

TEST_F(LocalDialerTest, AQuickDialHandsTheEntryOnAndEndsUp) {
    // The escaped variables are expanded by the shell when the command runs, the folder already
    // here. cat returns only at the end of its input, so this dial can end only once the dialer
    // has closed the command's standard input.
    SetCommand("DialCommand", "printf '%s|%s' \"$DIAL_ENTRY\" \"$DIAL_USER\" > " + m_dir + "/entry; cat > " +
                                  m_dir + "/stdin");
    SetCommand("HangUpCommand", "echo >> " + m_dir + "/hangups");
    Choose("isp");
    ASSERT_TRUE(m_dialer->Dial());
    EXPECT_TRUE(m_dialer->IsDialing());
    ASSERT_TRUE(AwaitEnd());
    EXPECT_TRUE(*m_ended);
    EXPECT_EQ(m_notices, (std::vector<Notice>{{2, 0, ""}, {0x2000, 0, ""}}));
    EXPECT_EQ(ReadAll(m_dir + "/entry"), "isp|alice");
    // The password travels on standard input only.
    EXPECT_EQ(ReadAll(m_dir + "/stdin"), "s3cret pass\n");
    EXPECT_TRUE(m_dialer->IsConnected());
    EXPECT_FALSE(m_dialer->IsDialing());

    // Going back to the shared connection hangs up what was dialled here.
    m_dialer->HangUpIfConnected();
    // The hang-up is awaited in two steps, since its file can appear while the command is still
    // running and the dialer still counts as connected.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(m_dir + "/hangups"); }));
    EXPECT_TRUE(WaitUntil([&] { return !m_dialer->IsConnected(); }));
}

TEST_F(LocalDialerTest, AFailingDialTriesThreeTimesAndTellsItsLastLine) {
    SetCommand("DialCommand", "echo >> " + m_dir + "/attempts; echo 'NO CARRIER'; exit 3");
    Choose("isp");
    ASSERT_TRUE(m_dialer->Dial());
    ASSERT_TRUE(AwaitEnd());
    EXPECT_FALSE(*m_ended);
    EXPECT_EQ(ReadAll(m_dir + "/attempts"), "\n\n\n");
    // Each try gives two notices: its start with error 0, then its failure with the command's exit
    // status 3 and the line it printed. Three tries make six notices, and one dialEnded(false)
    // closes them all.
    std::vector<Notice> attempt = {{2, 0, ""}, {2, 3, "NO CARRIER"}};
    std::vector<Notice> expected;
    for (int i = 0; i < CLocalDialer::kDialTries; ++i)
        expected.insert(expected.end(), attempt.begin(), attempt.end());
    EXPECT_EQ(m_notices, expected);
    EXPECT_FALSE(m_dialer->IsConnected());
}

TEST_F(LocalDialerTest, CancelEndsAHangingDialsProcessGroup) {
    // The group leader's pid names the group; a child that ignores TERM must go too.
    SetCommand("DialCommand", "echo $$ > " + m_dir + "/group; trap '' TERM INT HUP; sleep 600 & wait");
    Choose("isp");
    ASSERT_TRUE(m_dialer->Dial());
    // Waits for content, not for the file, because the shell creates the file before echo writes
    // to it and stoi throws on an empty string.
    ASSERT_TRUE(WaitUntil([&] { return !ReadAll(m_dir + "/group").empty(); }));
    pid_t group = std::stoi(ReadAll(m_dir + "/group"));
    // Signal 0 delivers nothing and only asks whether the group exists. Without this check a wrong
    // group number would make the last expectation pass at once.
    ASSERT_EQ(kill(-group, 0), 0);
    m_dialer->CancelDial();
    ASSERT_TRUE(AwaitEnd());
    EXPECT_FALSE(*m_ended);
    EXPECT_FALSE(m_dialer->IsDialing());
    EXPECT_TRUE(WaitUntil([&] { return kill(-group, 0) != 0; })) << "the dial's group outlived Cancel";
}

TEST_F(LocalDialerTest, StoppingDuringAHangingDialEndsItsGroup) {
    SetCommand("DialCommand", "echo $$ > " + m_dir + "/group; trap '' TERM INT HUP; sleep 600 & wait");
    Choose("isp");
    ASSERT_TRUE(m_dialer->Dial());
    ASSERT_TRUE(WaitUntil([&] { return !ReadAll(m_dir + "/group").empty(); }));
    pid_t group = std::stoi(ReadAll(m_dir + "/group"));
    // No CancelDial() here: destroying the dialer must itself end the running command and the
    // sleep it started.
    m_dialer.reset();
    EXPECT_TRUE(WaitUntil([&] { return kill(-group, 0) != 0; })) << "the dial's group outlived the exit";
    // The end told as the thread stopped went with the object.
    WaitUntil([] { return false; }, 100);
    EXPECT_FALSE(m_ended.has_value());
}

TEST_F(LocalDialerTest, DialsThatPlaceNoCall) {
    struct Case {
        const char* what;
        std::string dialCommand;
        std::string entry;
        bool started;
    };
    // Each row lacks just one thing a dial needs: the command, the entry or the thread. The last
    // two have a command that would leave a file behind if it ran.
    const Case cases[] = {
        {"no dial command", "", "isp", true},
        {"no entry", "touch " + m_dir + "/called", "", true},
        {"no dialer thread", "touch " + m_dir + "/called", "isp", false},
    };
    for (const Case& c : cases) {
        SetCommand("DialCommand", c.dialCommand);
        CLocalDialer dialer(std::make_shared<FakeLinkClock>());
        bool told = false;
        QObject::connect(&dialer, &CLocalDialer::dialEnded, [&] { told = true; });
        QObject::connect(&dialer, &CLocalDialer::progress, [&] { told = true; });
        if (c.started) {
            ASSERT_TRUE(dialer.Start());
        }
        // Set even when empty, because a new dialer takes up the entry kept in the profile, and
        // the first row left "isp" there.
        dialer.SetEntryName(c.entry);
        // CanDial() looks at the command alone: it is true without an entry or a thread, although
        // Dial() then refuses.
        EXPECT_EQ(dialer.CanDial(), !c.dialCommand.empty()) << c.what;
        EXPECT_FALSE(dialer.Dial()) << c.what;
        EXPECT_FALSE(dialer.IsDialing()) << c.what;
        // The condition is never met, so this runs the event loop for the full 100 ms and gives a
        // late signal or command time to show.
        WaitUntil([] { return false; }, 100);
        EXPECT_FALSE(told) << c.what;
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/called")) << c.what;
    }
}

TEST_F(LocalDialerTest, EntriesAreTheListCommandsLines) {
    struct Case {
        const char* what;
        std::string listCommand;
        QStringList names;
    };
    // The first list shows the line rules: the carriage return and the trailing space are cut, the
    // blank line is skipped, spaces inside a name stay, and the last line counts without a
    // newline. A failing command loses even the line it had printed.
    const Case cases[] = {
        {"lines", "printf 'Home DSL\\r\\n\\nMobile \\nwork vpn'", {"Home DSL", "Mobile", "work vpn"}},
        {"no list command", "", {}},
        {"a failing list", "echo one; exit 1", {}},
    };
    for (const Case& c : cases) {
        SetCommand("ListCommand", c.listCommand);
        CLocalDialer dialer;
        ASSERT_TRUE(dialer.Start());
        // An empty list is an answer too. The optional tells it from no answer, as entriesListed
        // must come in the last two rows as well.
        std::optional<QStringList> listed;
        QObject::connect(&dialer, &CLocalDialer::entriesListed,
                         [&](const QStringList& names) { listed = names; });
        dialer.ListEntries();
        ASSERT_TRUE(WaitUntil([&] { return listed.has_value(); })) << c.what;
        EXPECT_EQ(*listed, c.names) << c.what;
    }
}

TEST_F(LocalDialerTest, TheEntryIsKeptWithItsPasswordScrambled) {
    Choose("Home DSL");
    EXPECT_EQ(vantorix::GetText("DialOnDemand", "Name", ""), "Home DSL");
    EXPECT_EQ(vantorix::GetText("DialOnDemand", "UserID", ""), "alice");
    std::string stored = vantorix::GetText("DialOnDemand", "Password", "");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(UnscramblePassword(CLocalDialer::kPasswordKey, stored), "s3cret pass");
    // Built while the first dialer still exists and never started, so the setters must have
    // written the profile at once and the constructor must read it.
    CLocalDialer later;
    EXPECT_EQ(later.EntryName(), "Home DSL");
    EXPECT_EQ(later.UserId(), "alice");
    EXPECT_EQ(later.Password(), "s3cret pass");
}

TEST_F(LocalDialerTest, TheProgramStartsItsDialerAndStopsItAtExit) {
    SetCommand("DialCommand", "echo $$ > " + m_dir + "/group; trap '' TERM INT HUP; sleep 600 & wait");
    auto app = std::make_unique<CMonitorApp>(m_root.Path());
    EXPECT_FALSE(app->LocalDialer().IsStarted());
    app->Start();
    ASSERT_TRUE(app->LocalDialer().IsStarted());
    app->SetDialEntryName("isp");
    EXPECT_EQ(app->GetDialEntryName(), "isp");
    // Dial() refuses an empty entry, so its success also shows that the name given to the program
    // reached its dialer.
    ASSERT_TRUE(app->LocalDialer().Dial());
    ASSERT_TRUE(WaitUntil([&] { return !ReadAll(m_dir + "/group").empty(); }));
    pid_t group = std::stoi(ReadAll(m_dir + "/group"));
    // The dial is still hanging here, so the program's destruction has to end the command's whole
    // group.
    app.reset();
    EXPECT_TRUE(WaitUntil([&] { return kill(-group, 0) != 0; })) << "the dial's group outlived the program";
}

}  // namespace
