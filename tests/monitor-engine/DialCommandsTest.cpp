// The monitor engine's real dialer over the administrator's shell commands, driven as a monitor
// drives it (16, 1002, 1003, 18): what the commands receive, the state words and notices pushed,
// and the commands a monitor cannot change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitor-engine/MonitorEngineApp.h"
#include "monitor-engine/RasDialerLink.h"
#include "platform/Registry.h"
#include "platform/link/CommandDialBackEnd.h"
#include "shared/records/DialerState.h"
#include "shared/records/MonitorCodes.h"
#include "shared/records/RecordClasses.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/platform/TempRoot.h"

namespace {

// Runs the whole monitor engine against shell scripts whose files in one temporary directory are
// both evidence and gates. The fixture writes the scripts and the port to the registry, starts the
// engine, and each test then connects as a monitor and sends numbered commands. The scripts record
// what they were given and wait for release files, so a test decides when a dial or hang-up
// finishes. Pushed frames are consumed in order of arrival, and dialer notices met on the way are
// kept in the fixture. The last test needs no engine and checks only how the commands are looked
// up.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    // A file that cannot be opened yields an empty string, so a command that never ran shows up as
    // a failed comparison.
    text << in.rdbuf();
    return text.str();
}

class DialCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterRecordClasses();
        m_dir = m_root.Path() + "/dial";
        std::filesystem::create_directories(m_dir);
        m_port = FreePort();
        // The port has to be in the registry before Initialize, and Monitor() connects to the same
        // number.
        registry::SetDword(Hive::Users, std::string(CMonitorSettings::kKey) + "Setup", "Port",
                           static_cast<uint32_t>(m_port));
        // The dial records what reached it and holds until the test releases it.
        SetCommand("DialCommand", "printf %s \"$DIAL_ENTRY\" > " + m_dir + "/entry; cat > " + m_dir +
                                      "/stdin; env > " + m_dir + "/env; while [ ! -e " + m_dir +
                                      "/release ]; do sleep 0.02; done; touch " + m_dir + "/up");
        // Each run appends one newline, so the length of the hangups file is the number of
        // hang-ups.
        SetCommand("HangUpCommand", "rm -f " + m_dir + "/up; echo >> " + m_dir + "/hangups");
        // The exit status is the answer: 0 while the up file exists. The dial script creates that
        // file as its last step, after the release.
        SetCommand("StatusCommand", "test -e " + m_dir + "/up");
        // ReadMonitorDialCommands is handed over uncalled, not its result. Tests replace commands
        // after Initialize has run and still expect the new ones to be used.
        m_app = std::make_unique<CMonitorEngineApp>([] {
            // The real dialer on a clock that lets the settle time pass at once.
            auto backEnd = std::make_shared<CommandDialBackEnd>(ReadMonitorDialCommands);
            return MonitorLinks{std::make_unique<CRasDialerLink>(backEnd, std::make_shared<FakeLinkClock>()),
                                MakeMissingSharingControl(), MakeMissingTrafficCounters()};
        });
        // A fatal failure here makes the test framework skip the test body, though TearDown still
        // runs.
        ASSERT_EQ(m_app->Initialize(), 0);
    }
    // The monitors are locals of the test body and are gone by now; the engine ends here while the
    // directory and registry its scripts use still exist.
    void TearDown() override { m_app.reset(); }

    void SetCommand(const char* name, const std::string& command) {
        registry::SetString(Hive::Users, std::string(CMonitorSettings::kKey) + "DialOnDemand", name, command);
    }
    // A monitor whose first batch has been read.
    std::unique_ptr<CConfigProgram> Monitor() {
        auto monitor = std::make_unique<CConfigProgram>(m_port);
        // The opening frames are taken off first, so that the next frame a test reads is the reply
        // to its own request. EXPECT is used because ASSERT cannot return from a function with a
        // result.
        EXPECT_EQ(monitor->Drain(300).size(), 8u);
        return monitor;
    }
    // Reads frames until `text` arrives (within 10 s), keeping the dial notices on the way.
    bool Await(CConfigProgram& monitor, const std::string& text) {
        // Frames before the match are gone afterwards, so waits must be written in the order in
        // which the texts arrive.
        return AwaitWhen(monitor,
                         [&](const std::string& frame) { return CConfigProgram::TextOf(frame) == text; });
    }
    // The count covers the whole test, not just this call, and at least one more frame is read
    // even if it is already reached.
    bool AwaitNotices(CConfigProgram& monitor, size_t count) {
        return AwaitWhen(monitor, [&](const std::string&) { return m_notices.size() >= count; });
    }
    template <class Done>
    bool AwaitWhen(CConfigProgram& monitor, Done done) {
        for (;;) {
            // The time limit starts anew for each frame; only a silent gap ends the wait with
            // false.
            std::optional<std::string> frame = monitor.Next(10000);
            if (!frame) return false;
            // The notice is stored before the condition is tested, so AwaitNotices already counts
            // the frame just read. Frames of another kind give no record and are only tested.
            if (auto notice = CConfigProgram::Record<CDialerState>(frame, RUNTIME_CLASS(CDialerState)))
                m_notices.push_back(*notice);
            if (done(*frame)) return true;
        }
    }

    TempRoot m_root;
    std::string m_dir;
    int m_port = 0;
    std::vector<CDialerState> m_notices;
    std::unique_ptr<CMonitorEngineApp> m_app;
};

TEST_F(DialCommandsTest, ConnectAndDisconnectThroughTheCommands) {
    auto monitor = Monitor();
    // Quotes, a command substitution and backticks: if the name were pasted into the shell text
    // instead of passed as a variable, ran-1 or ran-2 would be created.
    const std::string hostile = "Office \"'$(touch " + m_dir + "/ran-1)`touch " + m_dir + "/ran-2`";
    const std::string password = "s3cret;$(touch " + m_dir + "/ran-3)";
    CDodEntry entry(hostile, "me", password, "", "");
    monitor->Send(CConfigProgram::ObjectRequest(MON_CMD_SET_DOD_ENTRY, 0, entry));
    auto stored = CConfigProgram::Record<CDodEntry>(monitor->Next(), RUNTIME_CLASS(CDodEntry));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->m_entryName, hostile);

    monitor->Text("1002");
    // The script is still waiting for its release file, so this state cannot be overtaken by the
    // link coming up.
    ASSERT_TRUE(Await(*monitor, "2001 1 + 8")) << "dialling is not told";
    // Creating the file is what counts, not its content; the temporary stream closes it at the end
    // of the statement.
    std::ofstream(m_dir + "/release").put('\n');
    ASSERT_TRUE(Await(*monitor, "2001 1 + 17")) << "the link up is not told";
    EXPECT_EQ(ReadAll(m_dir + "/entry"), hostile);
    EXPECT_EQ(ReadAll(m_dir + "/stdin"), password + "\n");
    EXPECT_EQ(ReadAll(m_dir + "/env").find("s3cret"), std::string::npos)
        << "the password is in the environment";
    for (const char* ran : {"/ran-1", "/ran-2", "/ran-3"})
        EXPECT_FALSE(std::filesystem::exists(m_dir + ran)) << ran;
    // Exactly two notices for the whole dial: one at its start and one when the link is up.
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[0].m_state, 2);
    EXPECT_EQ(m_notices[1].m_state, 0x2000);
    EXPECT_EQ(m_notices[1].m_error, 0);
    monitor->Text("1005");
    EXPECT_TRUE(Await(*monitor, "2006 0 + " + hostile));

    monitor->Text("1003");
    ASSERT_TRUE(Await(*monitor, "2001 1 + 2")) << "the hang-up is not told";
    EXPECT_EQ(ReadAll(m_dir + "/hangups"), "\n");
}

TEST_F(DialCommandsTest, AHangUpThatTakesLongDoesNotHoldTheEngine) {
    SetCommand("HangUpCommand",
               "while [ ! -e " + m_dir + "/release-hangup ]; do sleep 0.02; done; rm -f " + m_dir + "/up");
    // The dial gate is opened in advance, so only the hang-up can block in this test.
    std::ofstream(m_dir + "/release").put('\n');
    auto monitor = Monitor();
    CDodEntry entry("isp", "me", "pw", "", "");
    monitor->Send(CConfigProgram::ObjectRequest(MON_CMD_SET_DOD_ENTRY, 0, entry));
    monitor->Next();
    monitor->Text("1002");
    ASSERT_TRUE(Await(*monitor, "2001 1 + 17"));
    monitor->Text("1003");
    // This is sent while the hang-up script still waits. Its gate opens only after the reply was
    // read, so an engine that blocked on the script would run into the time limit.
    monitor->Text("1005");
    EXPECT_TRUE(Await(*monitor, "2006 0 + isp")) << "the engine waited for the hang-up";
    std::ofstream(m_dir + "/release-hangup").put('\n');
    EXPECT_TRUE(Await(*monitor, "2001 1 + 2"));
}

TEST_F(DialCommandsTest, ThePhoneBookIsTheListCommandsLinesWithoutCredentials) {
    SetCommand("ListCommand", "printf 'Office\\nHome\\n'");
    auto monitor = Monitor();
    monitor->Text("14");
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        auto listed = CConfigProgram::Record<CDodEntry>(monitor->Next(), RUNTIME_CLASS(CDodEntry));
        ASSERT_TRUE(listed);
        names.push_back(listed->m_entryName);
        // Joining the two fields checks in one step that both are empty.
        EXPECT_EQ(listed->m_userName + listed->m_password, "") << listed->m_entryName;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Office", "Home"}));
    monitor->Text("15");
    auto chosen = CConfigProgram::Record<CDodEntry>(monitor->Next(), RUNTIME_CLASS(CDodEntry));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->m_entryName, "") << "the Name rule picked an entry without credentials";
}

TEST_F(DialCommandsTest, AFailedDialIsToldWithItsStatusAndText) {
    // The line on stderr and the exit status 3 are expected back as the error text and error
    // number of the second notice.
    SetCommand("DialCommand", "echo 'NO CARRIER' >&2; exit 3");
    auto monitor = Monitor();
    CDodEntry entry("isp", "me", "pw", "", "");
    monitor->Send(CConfigProgram::ObjectRequest(MON_CMD_SET_DOD_ENTRY, 0, entry));
    monitor->Next();
    monitor->Text("18 DialTries 11");  // one attempt
    monitor->Text("1002");
    ASSERT_TRUE(AwaitNotices(*monitor, 2));
    EXPECT_EQ(m_notices[0].m_state, 2);
    EXPECT_EQ(m_notices[0].m_error, 0);
    EXPECT_EQ(m_notices[1].m_state, 2);
    EXPECT_EQ(m_notices[1].m_error, 3);
    EXPECT_EQ(m_notices[1].m_errorText, "NO CARRIER");
}

TEST_F(DialCommandsTest, MonitorsCannotChangeTheCommands) {
    auto monitor = Monitor();
    const std::string key = std::string(CMonitorSettings::kKey) + "DialOnDemand";
    std::string before = registry::GetString(Hive::Users, key, "DialCommand").value_or("");
    // The lower-case spelling checks that a name differing only in case is refused too.
    for (const char* name : {"DialCommand", "dialcommand", "HangUpCommand", "StatusCommand", "ListCommand"})
        monitor->Text(std::string("18 ") + name + " 2touch " + m_dir + "/planted");
    // The leading 1 is not part of the value: "15" is read back as 5. Sent on the same connection
    // after the refused writes, it also shows that these drew no text reply of their own.
    monitor->Text("18 DialTries 15");
    monitor->Text("17 1DialTries");
    EXPECT_EQ(monitor->NextText(), "21 1 + DialTries 5") << "other values are still written";
    EXPECT_EQ(registry::GetString(Hive::Users, key, "DialCommand").value_or(""), before);
    for (const char* name : {"HangUpCommand", "StatusCommand"})
        EXPECT_EQ(registry::GetString(Hive::Users, key, name).value_or("").find("planted"), std::string::npos)
            << name;
    // SetUp never sets this command, so here the value must be absent altogether.
    EXPECT_FALSE(registry::GetString(Hive::Users, key, "ListCommand")) << "written by a monitor";
}

TEST(MonitorDialCommands, AMissingCommandIsTheProxyEnginesOne) {
    TempRoot root;
    const std::string own = std::string(CMonitorSettings::kKey) + "DialOnDemand";
    const std::string proxy = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\DialOnDemand";
    registry::SetString(Hive::Users, own, "DialCommand", "own-dial");
    // An empty value counts as set and hides the proxy engine's, while HangUpCommand, absent from
    // this key, falls through to it. ListCommand is in neither key and comes out empty.
    registry::SetString(Hive::Users, own, "StatusCommand", "");
    registry::SetString(Hive::Users, proxy, "DialCommand", "proxy-dial");
    registry::SetString(Hive::Users, proxy, "HangUpCommand", "proxy-hangup");
    registry::SetString(Hive::Users, proxy, "StatusCommand", "proxy-status");
    DialCommands commands = ReadMonitorDialCommands();
    EXPECT_EQ(commands.dial, "own-dial");
    EXPECT_EQ(commands.hangUp, "proxy-hangup");
    EXPECT_EQ(commands.status, "") << "set empty here: not the proxy engine's";
    EXPECT_EQ(commands.list, "");
}

}  // namespace
