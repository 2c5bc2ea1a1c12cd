// The engine link against the real engine: logins, the tree filled from the engine, a user added by
// another program, an import of users, and the same through a relay that cuts the stream into 3-byte
// pieces. A fake engine stands in for what the real one never sends: two frames in one read,
// another version, and hostile frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <array>

#include "admin/core/FilteringItems.h"
#include "admin/core/ImportUsersMapping.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserImportPlan.h"
#include "admin/core/UserItems.h"
#include "admin/core/VersionText.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/PasswordScrambler.h"
#include "shared/records/Proxy.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/QtWait.h"

namespace {

using State = CServerConnection::State;

// One program's connection, opened and waited for until its login is answered or it closes.
struct Program {
    // The constructor ends when the login is settled or the wait runs out. It doesn't report
    // which, so a test has to check GetState before it relies on the connection.
    Program(int port, const std::string& userId, const std::string& password,
            const std::string& version = trevallo::ProgramVersion())
        : connection(&document, CServerEntry{"127.0.0.1", port, userId, ""}, password, version) {
        connection.Open();
        // Only the two states before an answer keep the wait going. Acceptance, refusal, a version
        // mismatch and a close all end it.
        WaitUntil([this] {
            State s = connection.GetState();
            return s != State::kConnecting && s != State::kLoggingIn;
        });
    }
    State GetState() const { return connection.GetState(); }

    // Declared before the connection because the connection is built with its address and must be
    // destroyed first.
    CTrevalloDoc document;
    CServerConnection connection;
};

// The cast isn't checked, so the item passed in must be one whose records are all proxies.
bool HasProxy(const CDVMachineItem& servers, const std::string& name) {
    for (const auto& record : servers.Records())
        if (static_cast<const CProxy&>(*record).m_name == name) return true;
    return false;
}

// A relay that passes at most 3 bytes per read and write each way.
class Relay {
  public:
    explicit Relay(int target) : m_port(test::FreePortRun(1)) {
        // The fork option makes socat serve every connection in a child process and go on
        // listening. Otherwise the probe below would use up the relay before the program connects.
        std::string listen = "TCP-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr,fork";
        std::string connect = "TCP:127.0.0.1:" + std::to_string(target);
        // The argument list needs writable strings and a closing null. The two addresses live in
        // local strings, which last until the spawn call has returned.
        char* argv[] = {const_cast<char*>("socat"),
                        const_cast<char*>("-b"),
                        const_cast<char*>("3"),
                        listen.data(),
                        connect.data(),
                        nullptr};
        // posix_spawnp returns its error directly. On failure the pid is set to 0, which tells the
        // destructor that there is no child to end.
        if (posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv, environ) != 0) m_pid = 0;
        // The child needs time to start listening, so connections are tried, each with a new
        // socket, until one succeeds; a program connecting earlier would be refused.
        WaitUntil([this] {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", static_cast<quint16>(m_port));
            return probe.waitForConnected(100);
        });
    }
    ~Relay() {
        // Without this check a failed start would lead to kill(0, SIGTERM), which signals the
        // whole process group, the test itself included.
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        // Reaps the ended child, so that it doesn't stay behind as a zombie for the rest of the
        // run.
        waitpid(m_pid, nullptr, 0);
    }
    int Port() const { return m_port; }

  private:
    int m_port;
    pid_t m_pid = 0;
};

// One engine serves every test of this fixture, so what a test leaves in it is there for the next.
// That is why the tests use user IDs of their own and why the login test removes the login it
// sets.
class EngineLink : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TestApplication();
        // The temporary root is made before the engine starts and is removed only after the engine
        // has been ended.
        s_root = new TempRoot;
        s_engine = new EngineProcess;
    }
    static void TearDownTestSuite() {
        delete s_engine;
        delete s_root;
    }
    // A failed assertion in SetUp keeps the test body from running, so an engine that didn't start
    // shows its log once in place of a string of failed connections.
    void SetUp() override { ASSERT_NE(s_engine->Port(), 0) << s_engine->Log(); }

    // Logs in, fills the lists of services and users, and checks that a user another program adds
    // appears in them.
    static void TreeFillsAndFollows(int port, const std::string& newUser) {
        // The port may be the relay's, so the watching program gets its data in pieces, while the
        // program that adds the user connects straight to the engine.
        Program program(port, "", "");
        ASSERT_EQ(program.GetState(), State::kLoggedIn);
        CDVMachineItem& servers = *program.connection.GetItem(1);
        CDVUsers& users = *program.connection.UsersAndGroups()->Users();
        // Refresh only sends the requests; the records come in while WaitUntil runs the event
        // loop, so each list is waited for rather than read at once.
        servers.Refresh();
        users.Refresh();
        EXPECT_TRUE(WaitUntil([&] { return HasProxy(servers, "WWW Proxy Server"); }));
        EXPECT_FALSE(static_cast<CDVServers&>(servers).HostAddresses().empty());

        std::vector<int32_t> hints;
        // Attached after the lists have begun to fill and before the second program connects, so
        // the added hint looked for below can be recorded when the new user comes in.
        QObject::connect(&program.document, &CTrevalloDoc::updated,
                         [&](int32_t hint, const CUpdateHint&) { hints.push_back(hint); });
        Program other(s_engine->Port(), "", "");
        ASSERT_EQ(other.GetState(), State::kLoggedIn);
        CUser user;
        user.m_userId = newUser;
        // True says only that the message was handed on for sending. Whether the engine took the
        // user shows when it appears in the first program's list.
        EXPECT_TRUE(other.connection.SendObject(user, CFG_ADD_USER));
        EXPECT_TRUE(WaitUntil([&] { return users.FindUser(newUser) != nullptr; }));
        EXPECT_NE(std::find(hints.begin(), hints.end(), HINT_USER_ADDED), hints.end());

        // A program that connects now finds the user in the list it asks for.
        Program later(port, "", "");
        CDVUsers& laterUsers = *later.connection.UsersAndGroups()->Users();
        laterUsers.Refresh();
        EXPECT_TRUE(WaitUntil([&] { return laterUsers.FindUser(newUser) != nullptr; }));
    }

    static TempRoot* s_root;
    static EngineProcess* s_engine;
};

TempRoot* EngineLink::s_root = nullptr;
EngineProcess* EngineLink::s_engine = nullptr;

}  // namespace

TEST_F(EngineLink, LoginAcceptedRefusedAndVersionChecked) {
    // With no login set the engine lets in any user ID and password, so this connection can be
    // used to set one.
    Program open(s_engine->Port(), "anyone", "anything");
    ASSERT_EQ(open.GetState(), State::kLoggedIn);  // the engine has no login set
    EXPECT_TRUE(open.connection.VersionMatch());
    EXPECT_EQ(trevallo::StripVersionFields(open.connection.EngineVersion(), 1),
              trevallo::StripVersionFields(trevallo::ProgramVersion(), 1));

    // The engine's login is set: only that user ID with that password gets in.
    open.connection.SetSettingText(CFG_SET_LOGIN_SETTING, "UserID", "admin");
    // The password is stored in its scrambled form, made with the same key text as the one a
    // program sends at login, so the engine can compare the two.
    open.connection.SetSettingText(CFG_SET_LOGIN_SETTING, "Password",
                                   ScramblePassword("HarborlightPines", "pw"));
    CDVMessage reply;
    QObject::connect(&open.document, &CTrevalloDoc::updated, [&](int32_t hint, const CUpdateHint& data) {
        if (hint == HINT_LOGIN_SETTING) reply = *data.message;
    });
    // Both settings were sent before this request on the same connection. Waiting for its answer
    // keeps the logins below from reaching the engine before the new user ID is in force.
    open.connection.RequestSetting(CFG_GET_LOGIN_SETTING, false, "UserID");
    ASSERT_TRUE(WaitUntil([&] { return reply.m_text == "UserID admin"; })) << reply.m_text;

    // A wrong password and a missing login both end in kRefused, and only the matching pair gets
    // in, so the setting has really taken effect.
    Program wrong(s_engine->Port(), "admin", "wrong");
    EXPECT_EQ(wrong.GetState(), State::kRefused);
    EXPECT_EQ(wrong.connection.OutcomeText(), trevallo::kInvalidLogin);
    Program nobody(s_engine->Port(), "", "");
    EXPECT_EQ(nobody.GetState(), State::kRefused);
    Program right(s_engine->Port(), "admin", "pw");
    EXPECT_EQ(right.GetState(), State::kLoggedIn);

    // The login itself is right here, so the outcome comes from the version alone and is told
    // apart from a refusal.
    Program older(s_engine->Port(), "admin", "pw", "0.9.0.1");
    EXPECT_EQ(older.GetState(), State::kVersionMismatch);
    QString text = older.connection.OutcomeText();
    EXPECT_TRUE(text.contains("Brackenfold Trevallo: 0.9.0\n") ||
                text.endsWith("Brackenfold Trevallo: 0.9.0"))
        << text.toStdString();

    // Emptying both settings opens the shared engine again; the other tests of this fixture log in
    // without a user ID and would otherwise be refused.
    right.connection.SetSettingText(CFG_SET_LOGIN_SETTING, "UserID", "");
    right.connection.SetSettingText(CFG_SET_LOGIN_SETTING, "Password", "");
    // Reset first, so that an earlier answer can't satisfy the wait below, which looks only at the
    // message's code.
    reply = CDVMessage();
    QObject::connect(&right.document, &CTrevalloDoc::updated, [&](int32_t hint, const CUpdateHint& data) {
        if (hint == HINT_LOGIN_SETTING) reply = *data.message;
    });
    right.connection.RequestSetting(CFG_GET_LOGIN_SETTING, false, "UserID");
    ASSERT_TRUE(WaitUntil([&] { return reply.m_code == CFG_LOGIN_SETTING_VALUE; }));
    // The temporary program lives to the end of this statement, long enough to show that an empty
    // login is accepted again.
    EXPECT_EQ(Program(s_engine->Port(), "", "").GetState(), State::kLoggedIn);
}

TEST_F(EngineLink, TreeFillsFromTheEngine) {
    TreeFillsAndFollows(s_engine->Port(), "direct");
}

TEST_F(EngineLink, TreeFillsThroughThreeBytePieces) {
    Relay relay(s_engine->Port());
    // The user is named differently from the direct run's, as that one may still be in the shared
    // engine and would make the search succeed before anything was added.
    TreeFillsAndFollows(relay.Port(), "relayed");
}

TEST_F(EngineLink, GroupChangesReachEveryUser) {
    Program program(s_engine->Port(), "", "");
    ASSERT_EQ(program.GetState(), State::kLoggedIn);
    CDVUsers& users = *program.connection.UsersAndGroups()->Users();
    users.Refresh();
    for (const char* id : {"gina", "hal"}) {
        CUser user;
        user.m_userId = id;
        // Only gina starts in the group, so the steps below can show one user gaining a group and
        // another losing it.
        if (std::string(id) == "gina") user.m_groups = {"staff"};
        program.connection.SendObject(user, CFG_ADD_USER);
    }
    ASSERT_TRUE(WaitUntil([&] { return users.FindUser("gina") && users.FindUser("hal"); }));
    // Returns a copy of the groups, since the lists change while the waits run. The user must
    // already be present, which the wait above makes sure of.
    auto groupsOf = [&](const char* id) { return users.FindUser(id)->m_groups; };

    users.RenameGroup("staff", "crew");
    EXPECT_TRUE(WaitUntil([&] { return groupsOf("gina") == std::vector<std::string>{"crew"}; }));

    CUserGroup crew;
    crew.m_name = "crew";
    crew.m_members = {"hal"};
    // The group's member list decides: hal is named and gets "crew", gina isn't and loses it. The
    // group needn't be known to the engine for this, as it is sent only further down.
    users.SyncGroupMembership(crew);
    EXPECT_TRUE(WaitUntil(
        [&] { return groupsOf("hal") == std::vector<std::string>{"crew"} && groupsOf("gina").empty(); }));

    // The groups' side: a renamed user, and a user's groups deciding where it is a member.
    CDVGroups& groups = *program.connection.UsersAndGroups()->Groups();
    program.connection.SendObject(crew, CFG_ADD_GROUP);
    CUserGroup night;
    night.m_name = "night";
    program.connection.SendObject(night, CFG_ADD_GROUP);
    // A missing group gives a marker text instead of an empty list, so waiting for "night" to be
    // empty can't succeed before the group has arrived.
    auto membersOf = [&](const std::string& name) {
        for (const auto& record : groups.Records())
            if (static_cast<const CUserGroup&>(*record).m_name == name)
                return static_cast<const CUserGroup&>(*record).m_members;
        return std::vector<std::string>{"(no such group)"};
    };
    ASSERT_TRUE(WaitUntil([&] { return membersOf("night").empty(); }));
    // This touches the member lists only; no user named hank is created. In "crew" the single
    // member hal becomes hank.
    groups.RenameMember("hal", "hank");
    EXPECT_TRUE(WaitUntil([&] { return membersOf("crew") == std::vector<std::string>{"hank"}; }));
    CUser hank;
    hank.m_userId = "hank";
    hank.m_groups = {"night"};
    // Here the user's groups decide: hank names only "night", so he is taken out of "crew" and put
    // into "night".
    groups.SyncUserMembership(hank);
    EXPECT_TRUE(WaitUntil(
        [&] { return membersOf("crew").empty() && membersOf("night") == std::vector<std::string>{"hank"}; }));
}

TEST_F(EngineLink, EngineClosingIsReported) {
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "", ""}, "", "1.0.0.1");
    QString shown;
    QObject::connect(&connection, &CServerConnection::closed,
                     [&](CServerConnection::CloseCause, const QString& text) { shown = text; });
    connection.Open();
    // The three login frames show that the connection stands, so the close that follows can't be
    // mistaken for a failed connect. No answer was sent, so it comes during the login.
    ASSERT_TRUE(fake.WaitForFrames(3));
    fake.Close();
    EXPECT_TRUE(WaitUntil([&] { return connection.GetState() == State::kClosed; }));
    EXPECT_EQ(shown, trevallo::kConnectionClosed);
}

TEST(EngineConnect, NobodyListening) {
    TestApplication();
    CTrevalloDoc document;
    // The port is one found to be free, with no server started on it, so the connect fails and the
    // cause is kConnectFailed rather than a close by the engine.
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", test::FreePortRun(1), "", ""}, "", "1");
    QString shown;
    QObject::connect(&connection, &CServerConnection::closed,
                     [&](CServerConnection::CloseCause, const QString& text) { shown = text; });
    connection.Open();
    EXPECT_TRUE(WaitUntil([&] { return connection.GetState() == State::kClosed; }));
    EXPECT_EQ(connection.GetCloseCause(), CServerConnection::CloseCause::kConnectFailed);
    EXPECT_EQ(shown, trevallo::kUnableToConnect);
    // Sending on a closed connection is reported by the return value, so a caller can see that its
    // request went nowhere.
    EXPECT_FALSE(connection.SendCode(CFG_LIST_USERS));
}

TEST(FakeEngineLink, LoginFramesInOrderAndTwoFramesPerRead) {
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "admin", ""}, "pw",
                                 "4.1.0.7");
    // Every finished login is collected, not just the last, so a second signal for the same login
    // would show as a second entry.
    std::vector<State> outcomes;
    QObject::connect(&connection, &CServerConnection::loginFinished, [&](State s) { outcomes.push_back(s); });
    connection.Open();
    ASSERT_TRUE(fake.WaitForFrames(3));
    // The user ID goes as code 42, the scrambled password as 43, and 67 ends the sequence. No
    // answer has been given yet, so the state stays at kLoggingIn.
    EXPECT_EQ(fake.Texts(), (std::vector<std::string>{
                                "42 admin", "43 " + ScramblePassword("HarborlightPines", "pw"), "67"}));
    EXPECT_EQ(connection.GetState(), State::kLoggingIn);

    // The login reply and a user in one write: both dispatched, in order.
    CUser user;
    user.m_userId = "ann";
    user.SetId(9);
    std::string message;
    CConfigMessage::Fault fault;
    ASSERT_TRUE(CConfigMessage::BuildObject(CFG_USER_ADDED, '+', user, message, fault));
    // The reader has to go on with what is left in its buffer after the first frame; if it waited
    // for another read, the user would never appear.
    fake.SendRaw(FakeEngine::Framed("36 1 + 1 4.1.0.5+12345") + CFrameReader::Frame(message));
    CDVUsers& users = *connection.UsersAndGroups()->Users();
    EXPECT_TRUE(WaitUntil([&] { return users.FindUser("ann") != nullptr; }));
    EXPECT_EQ(outcomes, std::vector<State>{State::kLoggedIn});
    EXPECT_EQ(connection.EngineVersion(), "4.1.0.5");

    // The four site lists ask once; items ask once each.
    for (size_t i = 2; i < 4; ++i)
        connection.GetItem(3)->GetChild(i)->Refresh();
    connection.GetItem(4)->GetChild(0)->Refresh();
    users.Refresh();
    users.Refresh();
    connection.GetItem(1)->Refresh();
    connection.GetItem(1)->Refresh();
    // A record whose image cannot be written sends nothing, not a part of it.
    QString notSent;
    QObject::connect(&connection, &CServerConnection::objectNotSent,
                     [&](const QString& cls, const QString&) { notSent = cls; });
    // Without its IP mask list the proxy can't be written as an image. SendObject answers false
    // and the signal names the class, so a caller can tell the user which record stayed behind.
    CWWWProxy broken;
    broken.m_ipMasks.reset();
    EXPECT_FALSE(connection.SendObject(broken, CFG_ADD_WWW_PROXY));
    EXPECT_EQ(notSent, "CWWWProxy");
    // A last frame marks the end: what came before it arrived before it.
    connection.SendCode(CFG_GET_STATISTICS);
    ASSERT_TRUE(fake.WaitUntilLast("36"));
    // The three site refreshes made a single 24, and the doubled refreshes of users and servers
    // sent no code twice. Nothing stands between 76 and the closing 36, so the broken proxy left
    // no trace on the wire.
    EXPECT_EQ(fake.Texts(),
              (std::vector<std::string>{"42 admin", "43 " + ScramblePassword("HarborlightPines", "pw"), "67",
                                        "24", "101", "105", "84", "100", "76", "36"}));
}

TEST(FakeEngineLink, VersionMismatch) {
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "", ""}, "", "4.2.0.7");
    connection.Open();
    ASSERT_TRUE(fake.WaitForFrames(3));
    fake.SendText("36 1 + 1 4.1.0.5+12345");
    EXPECT_TRUE(WaitUntil([&] { return connection.GetState() == State::kVersionMismatch; }));
    EXPECT_EQ(
        connection.OutcomeText().toStdString(),
        "The Brackenfold Engine and Brackenfold Trevallo version numbers do not match.\nVersion numbers must "
        "match.\n\nYou should reinstall Brackenfold and the Brackenfold Trevallo.\n\nBrackenfold Engine: "
        "4.1.0\nBrackenfold Trevallo: 4.2.0");
}

TEST(FakeEngineLink, HostileFramesCloseTheConnection) {
    // Builds a frame's length header by hand, lowest byte first, so that values the normal framing
    // wouldn't produce can be sent: 100 becomes 64 00 00 00 and -5 becomes FB FF FF FF in
    // hexadecimal.
    auto length = [](int32_t n) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Two kinds of input. A length that is zero, negative or above the cap must make the
    // connection close by itself, before any such payload arrives. A frame that is merely
    // incomplete or too short to use is no reason to close; those cases end only when the fake
    // engine closes, and the cause differs accordingly.
    struct Case {
        const char* what;
        std::string bytes;
        bool closeAfter;  // the fake engine then closes the connection itself
        CServerConnection::CloseCause cause;
    } cases[] = {
        {"length 0", length(0) + "36 1 + 1 x", false, CServerConnection::CloseCause::kBrokenFrame},
        {"negative length", length(-5) + "abc", false, CServerConnection::CloseCause::kBrokenFrame},
        {"huge length", length(0x7FFFFFFF) + "abc", false, CServerConnection::CloseCause::kBrokenFrame},
        {"above the cap", length(CFrameReader::kMaxPayload + 1), false,
         CServerConnection::CloseCause::kBrokenFrame},
        {"bad length behind a good frame", FakeEngine::Framed("250 1 + x") + length(0), false,
         CServerConnection::CloseCause::kBrokenFrame},
        {"length beyond what comes", length(100) + "36 1 + 1 4.1.0.5", true,
         CServerConnection::CloseCause::kEngineClosed},
        {"half a header", std::string("\x05\x00", 2), true, CServerConnection::CloseCause::kEngineClosed},
        {"short frames", FakeEngine::Framed("36") + CFrameReader::Frame("99 7 + CUser"), true,
         CServerConnection::CloseCause::kEngineClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine fake;
        CTrevalloDoc document;
        int messages = 0;
        QObject::connect(&document, &CTrevalloDoc::updated, [&](int32_t, const CUpdateHint&) { ++messages; });
        CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "", ""}, "",
                                     "4.1.0.7");
        QString shown;
        QObject::connect(&connection, &CServerConnection::closed,
                         [&](CServerConnection::CloseCause, const QString& text) { shown = text; });
        connection.Open();
        ASSERT_TRUE(fake.WaitForFrames(3));
        fake.SendRaw(c.bytes);
        if (c.closeAfter) fake.Close();
        EXPECT_TRUE(WaitUntil([&] { return connection.GetState() == State::kClosed; }));
        EXPECT_EQ(connection.GetCloseCause(), c.cause);
        // The user reads the same text in both kinds of case; only the close cause tells a broken
        // frame from a closed engine.
        EXPECT_EQ(shown, trevallo::kConnectionClosed);
        EXPECT_LE(messages, 1);  // at most the good frame before the bad one
        EXPECT_FALSE(connection.SendCode(CFG_LIST_USERS));
    }
}

TEST(FakeEngineLink, FramesStayInOrderWhileAHandlerRunsTheLoop) {
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "", ""}, "", "4.1.0.7");
    std::vector<int32_t> codes;
    QObject::connect(&document, &CTrevalloDoc::updated, [&](int32_t, const CUpdateHint& data) {
        // Updates can come without a message, so the pointer is tested before the code is read.
        if (data.message) codes.push_back(data.message->m_code);
    });
    // A message box runs its own loop: frames that arrive meanwhile wait for those read before.
    QObject::connect(&connection, &CServerConnection::engineMessage, [&](const QString&, uint32_t) {
        // Sent from inside the handler, so this frame reaches the connection while the one with
        // code 250 is still waiting behind the box.
        fake.SendText("251 1 + later");
        QEventLoop box;
        // Keeps the inner loop running for 200 milliseconds, enough for the new frame to be read
        // while the handler hasn't returned.
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
        connection.EngineMessageClosed();
    });
    connection.Open();
    ASSERT_TRUE(fake.WaitForFrames(3));
    // Both frames go in one write, so 250 has already been read when the box opens. The result
    // must be 250, then 251; dispatching from the inner loop as frames come in would risk turning
    // them round. Code 58 raises no hint and doesn't appear.
    fake.SendRaw(FakeEngine::Framed("58 16 + box") + FakeEngine::Framed("250 1 + earlier"));
    EXPECT_TRUE(WaitUntil([&] { return codes.size() == 2; }));
    EXPECT_EQ(codes, (std::vector<int32_t>{250, 251}));
}

// A steady stream is read in batches: whatever waits when the stream stops or the engine closes
// is still dispatched, in order.
TEST(FakeEngineLink, EveryFrameOfASteadyStreamIsDispatched) {
    struct Case {
        const char* what;
        bool closeAfter;
    } cases[] = {{"the stream stops", false}, {"the engine closes behind it", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine fake;
        CTrevalloDoc document;
        CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "", ""}, "",
                                     "4.1.0.7");
        std::vector<uint32_t> identities;
        QObject::connect(&document, &CTrevalloDoc::updated, [&](int32_t, const CUpdateHint& data) {
            // Code 250 is taken by no item and raises only the general hint, so each frame adds
            // one identity, the number that follows its code.
            if (data.message && data.message->m_code == 250) identities.push_back(data.message->Identity());
        });
        connection.Open();
        ASSERT_TRUE(fake.WaitForFrames(3));
        constexpr uint32_t kFrames = 300;
        for (uint32_t i = 1; i <= kFrames; ++i) {
            fake.SendText("250 " + std::to_string(i) + " + n");
            // Two frames a millisecond, for longer than a pause of reads.
            QElapsedTimer spell;
            // After every second frame the event loop runs for at least a millisecond, so 300
            // frames take 150 milliseconds or more and reading goes on while others are still
            // being sent.
            spell.start();
            while (i % 2 == 0 && spell.elapsed() < 1)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Closed right behind the last frame, when some may still be unread or undispatched; the
        // close must not overtake them.
        if (c.closeAfter) fake.Close();
        EXPECT_TRUE(WaitUntil([&] { return identities.size() == kFrames; }));
        // The count is asserted before the loop indexes the list, which would read past its end if
        // frames were missing. The numbers must then run from 1 to 300 without a gap or a swap.
        ASSERT_EQ(identities.size(), kFrames);
        for (uint32_t i = 0; i < kFrames; ++i)
            EXPECT_EQ(identities[i], i + 1);
        if (c.closeAfter) {
            EXPECT_TRUE(WaitUntil([&] { return connection.GetState() == State::kClosed; }));
        }
    }
}

TEST_F(EngineLink, UserImportReachesTheEngineOnce) {
    Program program(s_engine->Port(), "", "");
    ASSERT_EQ(program.GetState(), State::kLoggedIn);
    CDVUsers& users = *program.connection.UsersAndGroups()->Users();
    CDVGroups& groups = *program.connection.UsersAndGroups()->Groups();
    users.Refresh();
    CUser zed;
    zed.m_userId = "imp-zed";
    zed.m_password = "old";
    zed.m_fullName = "Zed";
    program.connection.SendObject(zed, CFG_ADD_USER);
    // The plan is made from the records held at that moment, so the existing user has to be in the
    // list first; otherwise his line would count as an addition.
    ASSERT_TRUE(WaitUntil([&] { return users.FindUser("imp-zed") != nullptr; }));

    // CR LF, a quoted comma, the ID in the second column, a new group on three lines, a duplicate
    // line, and an existing user (in other case) with a new password.
    const std::string file =
        "Real Name,User ID,Password,Group\r\n\"Imp, Ann\",imp-ann,a1,importers\r\nImp "
        "Bo,imp-bo,b1,importers\r\n"
        "Imp Cy,imp-cy,c1,importers\r\nAnn Again,imp-ann,zz,importers\r\n,IMP-ZED,new-pass,\r\n";
    CImportUsersMapping mapping;
    mapping.LoadColumns(file);
    mapping.Choose(0, 0);  // the real name stays unmapped: Zed keeps his
    // Planning sends nothing. Of the five lines, imp-ann, imp-bo and imp-cy are added, the second
    // imp-ann is skipped, and IMP-ZED is matched to imp-zed and modified; "importers" is created
    // once although several lines name it.
    UserImportPlan plan = PlanUserImport(file, mapping, users.Records(), groups.Records());
    EXPECT_EQ((std::array{plan.added, plan.modified, plan.skipped, plan.groupsCreated}),
              (std::array<int64_t, 4>{3, 1, 1, 1}));
    ASSERT_TRUE(SendUserImportPlan(plan, program.connection));

    // FindUser would hide a duplicate, so the records are counted. The comparison is exact, so a
    // record stored as IMP-ZED would not be counted as imp-zed.
    auto count = [&](const std::string& id) {
        return std::count_if(users.Records().begin(), users.Records().end(), [&](const auto& record) {
            return static_cast<const CUser&>(*record).m_userId == id;
        });
    };
    auto membersOf = [&](const std::string& name) {
        for (const auto& record : groups.Records())
            if (static_cast<const CUserGroup&>(*record).m_name == name)
                return static_cast<const CUserGroup&>(*record).m_members;
        return std::vector<std::string>{"(no such group)"};
    };
    const std::vector<std::string> members{"imp-ann", "imp-bo", "imp-cy"};
    // The comparison includes the order, so the new group has to list its members as they came in
    // the file.
    EXPECT_TRUE(WaitUntil([&] { return membersOf("importers") == members; }))
        << ::testing::PrintToString(membersOf("importers"));
    EXPECT_TRUE(WaitUntil([&] { return users.FindUser("imp-zed")->m_password == "new-pass"; }));
    for (const std::string& id : members) {
        EXPECT_EQ(count(id), 1) << id;
        ASSERT_NE(users.FindUser(id), nullptr) << id;
        EXPECT_EQ(users.FindUser(id)->m_groups, std::vector<std::string>{"importers"}) << id;
    }
    // Of two lines with the same ID the first one counts: the password is a1, and zz from the
    // skipped line never arrives.
    EXPECT_EQ(users.FindUser("imp-ann")->m_password, "a1");
    // The changed line has an empty real name and that column isn't mapped, so only the password
    // changes and the full name stays.
    EXPECT_EQ(users.FindUser("imp-zed")->m_fullName, "Zed");
    EXPECT_EQ(count("imp-zed"), 1);
}
