#include "engine/core/ConfigFamily.h"
#include "engine/core/ConfigListenSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <tuple>

#include "engine/core/ConfigConnection.h"
#include "shared/records/HttpHeader.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/shared/TestRecord.h"

namespace {

constexpr const char* kVersion = "9.8.7.6";
constexpr size_t kMiB = 1024 * 1024;

// Test codes of a record family and of the watches that the engine's wiring registers.
enum : int32_t {
    kList = 201,
    kAdd,
    kChange,
    kDelete,
    kAdded = 211,
    kChanged,
    kDeleted,
    kWatchUser = 118,
    kWatchClients = 3,
};

// A collection of test records kept as a family: each operation records the save flag it was given.
struct TestCollection {
    std::vector<std::unique_ptr<CTestRecord>> members;
    std::vector<bool> saves;
    bool storing = true;  // whether the file takes the changes

    CTestRecord* Find(uint32_t id) {
        for (auto& member : members)
            if (member->GetId() == id) return member.get();
        return nullptr;
    }

    ConfigFamily Family() {
        ConfigFamily family;
        family.classes = {RUNTIME_CLASS(CTestRecord)};
        family.listCode = kList;
        family.addCode = kAdd;
        family.changeCode = kChange;
        family.deleteCode = kDelete;
        family.addedNotice = kAdded;
        family.changedNotice = kChanged;
        family.deletedNotice = kDeleted;
        family.sendAll = [this](const MemberSink& send) {
            for (auto& member : members)
                send(*member);
            return true;
        };
        family.add = [this](std::unique_ptr<CDVObject> record, bool save, const MemberSink& announce) {
            saves.push_back(save);
            members.emplace_back(static_cast<CTestRecord*>(record.release()));
            announce(*members.back());
            return true;
        };
        family.change = [this](const CDVObject& incoming, bool save, const MemberSink& announce) {
            saves.push_back(save);
            CTestRecord* member = Find(incoming.GetId());
            if (!member) return false;
            member->CopyFrom(incoming);
            announce(*member);
            return true;
        };
        family.remove = [this](const CDVObject& incoming, bool save) {
            saves.push_back(save);
            auto it = std::find_if(members.begin(), members.end(),
                                   [&](const auto& m) { return m->GetId() == incoming.GetId(); });
            if (it == members.end()) return false;
            members.erase(it);
            return true;
        };
        family.stored = [this](bool) { return storing; };
        family.describe = DescribeBy("test record", &CTestRecord::m_name);
        return family;
    }
};

// The largest send buffer the kernel grows a TCP socket's to (tcp_wmem's third figure).
size_t LargestSendBuffer() {
    std::ifstream file("/proc/sys/net/ipv4/tcp_wmem");
    size_t least = 0, initial = 0, largest = 0;
    file >> least >> initial >> largest;
    return largest;
}

struct ReportedError {
    int32_t code;
    int32_t detail;
    std::string text;
};

class ConfigServerTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(); }

    void Start() {
        ConfigServerHooks hooks;
        hooks.reportError = [this](int32_t code, int32_t detail, const std::string& text) {
            errors.push_back({code, detail, text});
        };
        hooks.allowRemoteConfig = [this] { return remote; };
        hooks.isLocalAddress = [this](const std::string&) { return local; };
        hooks.admits = [this](const std::string&) { return admit; };
        hooks.login = [this](std::string& id, std::string& secret) {
            id = userId;
            secret = password;
        };
        hooks.version = kVersion;
        hooks.requestsWatched = [this](bool on) { watched.push_back(on); };
        hooks.clientsWatched = [this](bool on) { clientsWatched.push_back(on); };
        hooks.announceRequests = [this] { ++announcesAsked; };
        port = FreePort();
        server = std::make_unique<CConfigListenSocket>("127.0.0.1", port, hooks);
        RegisterFamily(server->Codes(), collection.Family());
        server->Codes().Register(kWatchUser, [](const ConfigRequest& request) {
            if (CConfigConnection* c = request.connection.Get())
                request.server.WatchUser(*c, request.argument);
        });
        server->Codes().Register(kWatchClients, [](const ConfigRequest& request) {
            if (CConfigConnection* c = request.connection.Get()) request.server.WatchClients(*c, true);
        });
    }

    // A program that logged in (nothing is configured, so anything goes).
    std::unique_ptr<CConfigProgram> LoggedIn() {
        auto program = std::make_unique<CConfigProgram>(port);
        EXPECT_EQ(program->Login("admin", "pw"), std::string("36 1 + 1 ") + kVersion + "+00000");
        return program;
    }

    // An object request as a program sends it, optionally naming another class.
    static std::string ObjectRequest(int32_t code, uint32_t id, CTestRecord& record,
                                     const char* name = nullptr) {
        std::string message = CConfigProgram::ObjectRequest(code, id, record);
        if (name) message.replace(message.find("CTestRecord"), strlen("CTestRecord"), name);
        return message;
    }

    static std::unique_ptr<CTestRecord> Received(const std::optional<std::string>& frame) {
        return CConfigProgram::Record<CTestRecord>(frame, RUNTIME_CLASS(CTestRecord));
    }

    // A program that logged in and watches the user, then stops reading.
    std::unique_ptr<CConfigProgram> Stalled(const std::string& watchedUser) {
        auto program = LoggedIn();
        program->Text("118 " + watchedUser);
        // Its own add comes back once the watch is in place: requests are served in order.
        CTestRecord marker;
        program->Send(ObjectRequest(kAdd, 0, marker));
        EXPECT_EQ(CConfigProgram::TextOf(program->Next()).rfind(std::to_string(kAdded) + " ", 0), 0u);
        program->StopReading();
        return program;
    }

    // A record whose image is about 64 KiB.
    static CTestRecord Large() {
        CTestRecord record;
        record.m_lines.assign(64, std::string(1024, 'x'));
        return record;
    }

    bool local = true;
    bool remote = false;
    bool admit = true;
    std::string userId;
    std::string password;
    std::vector<ReportedError> errors;
    std::vector<bool> watched;         // what the server told of its request watchers
    std::vector<bool> clientsWatched;  // and of its client watchers
    int announcesAsked = 0;            // times it asked for every active request again
    TestCollection collection;
    int port = 0;
    std::unique_ptr<CConfigListenSocket> server;
};

TEST_F(ConfigServerTest, LoginComparesNameAndPasswordExactly) {
    struct Case {
        std::string configuredUser, configuredPassword, user, password;
        int flag;
    };
    const Case cases[] = {
        {"admin", "secret", "admin", "secret", 1},
        {"admin", "secret", "admin", "wrong", 0},
        {"admin", "secret", "Admin", "secret", 0},
        {"admin", "secret", "admin", "", 0},
        {"", "", "anyone", "anything", 1},
        {"admin", "", "admin", "", 1},
        {"admin", "", "other", "", 0},
        {"", "secret", "", "secret", 1},
    };
    for (const Case& c : cases) {
        userId = c.configuredUser;
        password = c.configuredPassword;
        CConfigProgram program(port);
        EXPECT_EQ(program.Login(c.user, c.password),
                  "36 1 + " + std::to_string(c.flag) + " " + kVersion + "+00000")
            << c.configuredUser << "/" << c.configuredPassword << " given " << c.user << "/" << c.password;
    }
}

TEST_F(ConfigServerTest, OnlyTheLoginIsServedBeforeItSucceeds) {
    userId = "admin";
    password = "secret";
    CConfigProgram program(port);
    // A password alone gets no answer; neither does a request.
    program.Text("43 " + ScramblePassword(CConfigProgram::kLoginKey, "secret"));
    program.Text(std::to_string(kList));
    EXPECT_TRUE(program.Drain().empty());
    program.Text("42 admin");
    EXPECT_EQ(program.NextText(), std::string("36 1 + 1 ") + kVersion + "+00000");

    collection.members.emplace_back(new CTestRecord);
    program.Text(std::to_string(kList));
    EXPECT_EQ(CConfigProgram::TextOf(program.Next()),
              "211 " + std::to_string(collection.members[0]->GetId()) + " + CTestRecord ");

    // A later login that fails takes the authorisation away again.
    EXPECT_EQ(program.Login("admin", "wrong"), std::string("36 1 + 0 ") + kVersion + "+00000");
    program.Text(std::to_string(kList));
    EXPECT_TRUE(program.Drain().empty());
}

TEST_F(ConfigServerTest, AdmitsLocalPeersOrAllWhenRemoteConfigurationIsOn) {
    struct Case {
        bool local, remote, admit, served;
    };
    const Case cases[] = {
        {true, false, true, true},   {false, false, true, false},  // not local: refused despite the masks
        {false, true, true, true},   {true, false, false, false},  // the masks refuse
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        local = c.local;
        remote = c.remote;
        admit = c.admit;
        CConfigProgram program(port);
        program.Text("42 a");
        program.Text("43 ");
        if (c.served) {
            EXPECT_EQ(program.NextText().substr(0, 7), "36 1 + ") << c.local << c.remote << c.admit;
        } else {
            EXPECT_TRUE(program.Closed()) << c.local << c.remote << c.admit;
            EXPECT_TRUE(program.Drain(50).empty());
        }
    }
    PumpUntil([&] { return server->GetConnectionCount() == 0; });
    EXPECT_EQ(server->GetConnectionCount(), 0u);
}

TEST_F(ConfigServerTest, FramesAreCutHoweverTheyArrive) {
    CConfigProgram program(port);
    // The login one byte at a time, the server's messages running in between.
    std::string bytes =
        CFrameReader::Frame(std::string("42 admin\0", 9)) + CFrameReader::Frame(std::string("43 \0", 4));
    for (char c : bytes) {
        program.SendRaw(std::string(1, c));
        PumpFor(2);
    }
    EXPECT_EQ(program.NextText().substr(0, 9), "36 1 + 1 ");
    // Several requests in one write are answered in order.
    for (int i = 0; i < 3; ++i)
        collection.members.emplace_back(new CTestRecord);
    std::string merged;
    for (int i = 0; i < 3; ++i)
        merged += CFrameReader::Frame(std::to_string(kList) + '\0');
    program.SendRaw(merged);
    std::vector<std::string> frames;
    PumpUntil([&] {
        for (std::string& f : program.Drain(10))
            frames.push_back(f);
        return frames.size() >= 9;
    });
    EXPECT_EQ(frames.size(), 9u);
}

TEST_F(ConfigServerTest, ABadFrameLengthClosesThatConnectionOnly) {
    auto steady = LoggedIn();
    const int32_t lengths[] = {0, -5, INT32_MAX, CFrameReader::kMaxPayload + 1};
    for (int32_t length : lengths) {
        CConfigProgram bad(port);
        std::string header(4, '\0');
        for (int i = 0; i < 4; ++i)
            header[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
        bad.SendRaw(header + "more bytes behind it");
        EXPECT_TRUE(bad.Closed()) << length;
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().text.find("frame length " + std::to_string(length)), std::string::npos)
            << errors.back().text;
        // The other program is served on.
        steady->Text(std::to_string(kList));
        steady->Drain(20);
        steady->Login("admin", "pw");
    }
    PumpUntil([&] { return server->GetConnectionCount() == 1; });
    EXPECT_EQ(server->GetConnectionCount(), 1u);
}

TEST_F(ConfigServerTest, RecordFamiliesListAddChangeAndDelete) {
    auto asking = LoggedIn();
    auto other = LoggedIn();

    // Add: the new member has a fresh identity, whatever the program sent; both programs hear of it.
    CTestRecord sent;
    sent.m_name = "first";
    asking->Send(ObjectRequest(kAdd, 0, sent));
    auto added = Received(asking->Next());
    ASSERT_TRUE(added);
    ASSERT_EQ(collection.members.size(), 1u);
    uint32_t id = collection.members[0]->GetId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(added->GetId(), id);
    EXPECT_EQ(added->m_name, "first");
    EXPECT_EQ(CConfigProgram::TextOf(other->Next()), "211 " + std::to_string(id) + " + CTestRecord ");

    // Change: the member itself goes out, with its own identity.
    sent.m_name = "renamed";
    asking->Send(ObjectRequest(kChange, id, sent));
    auto changed = Received(other->Next());
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->GetId(), id);
    EXPECT_EQ(changed->m_name, "renamed");
    EXPECT_EQ(collection.members[0]->m_name, "renamed");
    EXPECT_EQ(CConfigProgram::TextOf(asking->Next()), "212 " + std::to_string(id) + " + CTestRecord ");

    // List: to the asking program only.
    asking->Text(std::to_string(kList));
    EXPECT_EQ(Received(asking->Next())->m_name, "renamed");
    EXPECT_TRUE(other->Drain(50).empty());

    // Delete of a record that is not there: nothing. Then the real one: a removal notice to all.
    asking->Send(ObjectRequest(kDelete, id + 1000, sent));
    EXPECT_TRUE(asking->Drain(50).empty());
    asking->Send(ObjectRequest(kDelete, id, sent));
    std::string removal = std::to_string(kDeleted) + " " + std::to_string(id) + " - CTestRecord ";
    EXPECT_EQ(CConfigProgram::TextOf(asking->Next()), removal);
    EXPECT_EQ(CConfigProgram::TextOf(other->Next()), removal);
    EXPECT_TRUE(collection.members.empty());

    // The save flag goes along; a batch clears it.
    server->SetSaveAfterEachChange(false);
    asking->Send(ObjectRequest(kAdd, 0, sent));
    asking->Next();
    EXPECT_EQ(collection.saves, (std::vector<bool>{true, true, true, true, false}));
}

// What the file did not take is undone with the family's own operations, unsaved; the asking
// program is told and shown the member as stored, the others hear nothing.
TEST_F(ConfigServerTest, ChangesNotStoredAreUndoneAndToldToTheAskerOnly) {
    auto asking = LoggedIn();
    auto other = LoggedIn();
    CTestRecord sent;
    sent.m_name = "stored";
    asking->Send(ObjectRequest(kAdd, 0, sent));
    ASSERT_TRUE(Received(asking->Next()));
    ASSERT_TRUE(other->Next());
    uint32_t id = collection.members[0]->GetId();
    collection.storing = false;
    const std::string told = "58 16 + Could not store ";

    sent.m_name = "never";
    asking->Send(ObjectRequest(kAdd, 0, sent));
    EXPECT_EQ(CConfigProgram::TextOf(asking->Next()),
              told + "the new test record \"never\": it was not added.");
    EXPECT_EQ(collection.members.size(), 1u);

    asking->Send(ObjectRequest(kChange, id, sent));
    EXPECT_EQ(CConfigProgram::TextOf(asking->Next()),
              told + "the change of the test record \"stored\": it keeps its stored values.");
    auto shown = asking->Next();
    EXPECT_EQ(CConfigProgram::TextOf(shown),
              std::to_string(kChanged) + " " + std::to_string(id) + " + CTestRecord ");
    ASSERT_TRUE(Received(shown));
    EXPECT_EQ(Received(shown)->m_name, "stored");
    EXPECT_EQ(collection.members[0]->m_name, "stored");

    asking->Send(ObjectRequest(kDelete, id, sent));
    EXPECT_EQ(CConfigProgram::TextOf(asking->Next()),
              told + "the removal of the test record \"stored\": it is kept.");
    ASSERT_EQ(collection.members.size(), 1u);
    EXPECT_EQ(collection.members[0]->GetId(), id);
    EXPECT_EQ(collection.members[0]->m_name, "stored");

    EXPECT_TRUE(other->Drain(100).empty());
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const ReportedError& e) {
                                return e.code == 9 && e.text.starts_with("Could not store the ");
                            }),
              3);
    EXPECT_EQ(collection.saves, (std::vector<bool>{true, true, false, true, false, true, false}));
}

TEST_F(ConfigServerTest, ARequestWithoutAWholeRecordChangesNothing) {
    auto asking = LoggedIn();
    auto other = LoggedIn();
    CTestRecord sent;
    sent.m_name = "half";
    sent.m_lines = {"one", "two", "three"};
    std::string whole = ObjectRequest(kAdd, 0, sent);
    struct Case {
        std::string payload;
        bool reported;
    };
    const Case cases[] = {
        {whole.substr(0, whole.size() - 4), true},          // a truncated image
        {whole.substr(0, whole.find('\0')), true},          // no image at all
        {ObjectRequest(kAdd, 0, sent, "CUnknown"), false},  // a class the family does not hold
        {std::to_string(kAdd) + '\0', false},               // no header
    };
    for (const Case& c : cases) {
        errors.clear();
        asking->Send(c.payload);
        EXPECT_TRUE(asking->Drain(50).empty());
        EXPECT_TRUE(other->Drain(0).empty());
        EXPECT_TRUE(collection.members.empty());
        EXPECT_EQ(!errors.empty(), c.reported) << c.payload;
        if (c.reported) {
            EXPECT_EQ(errors.back().code, 1);
        }
    }
    // The connection is still served.
    asking->Send(whole);
    EXPECT_EQ(Received(asking->Next())->m_lines.size(), 3u);
}

TEST_F(ConfigServerTest, PushesGoToThoseWhoAskedForThem) {
    auto watcher = LoggedIn();
    auto other = LoggedIn();
    CTestRecord user;
    user.m_name = "alice";

    // A watched user's changes go to its watchers only, by exact name.
    watcher->Text("118 alice");
    other->Text("118 Alice");
    PumpFor(50);
    server->SendObjectToUser("alice", 115, user);
    EXPECT_EQ(CConfigProgram::TextOf(watcher->Next()),
              "115 " + std::to_string(user.GetId()) + " + CTestRecord ");
    EXPECT_TRUE(other->Drain(50).empty());
    watcher->Text("118");
    PumpFor(50);
    server->SendObjectToUser("alice", 116, user);
    server->SendObjectToUser("", 116, user);
    EXPECT_TRUE(watcher->Drain(50).empty());

    // Status texts go to all.
    server->BroadcastStatusText("disk full", 16);
    EXPECT_EQ(watcher->NextText(), "58 16 + disk full");
    EXPECT_EQ(other->NextText(), "58 16 + disk full");

    // The window of the first local program is brought up, once.
    EXPECT_TRUE(server->ActivateWindow());
    EXPECT_EQ(watcher->NextText(), "49 1 +");
    EXPECT_TRUE(other->Drain(50).empty());
    local = false;
    EXPECT_FALSE(server->ActivateWindow());
}

TEST_F(ConfigServerTest, ClientChangesFollowOnlyAnnouncedClients) {
    auto watcher = LoggedIn();
    auto other = LoggedIn();
    watcher->Text("3");
    PumpFor(50);
    CTestRecord client;
    std::string id = std::to_string(client.GetId());

    server->ClientChanged(client);  // never announced
    EXPECT_TRUE(watcher->Drain(50).empty());
    server->ClientAdded(client);
    EXPECT_EQ(CConfigProgram::TextOf(watcher->Next()), "7 " + id + " + CTestRecord ");
    server->ClientChanged(client);
    EXPECT_EQ(CConfigProgram::TextOf(watcher->Next()), "9 " + id + " + CTestRecord ");
    server->ClientRemoved(client);
    auto removed = watcher->Next();
    EXPECT_EQ(CConfigProgram::TextOf(removed), "8 " + id + " - CTestRecord ");
    EXPECT_TRUE(Received(removed));  // the removal carries the image
    server->ClientChanged(client);
    EXPECT_TRUE(watcher->Drain(50).empty());
    EXPECT_TRUE(other->Drain(0).empty());
    // The engine copies changed records only while a program watches them.
    EXPECT_EQ(clientsWatched, std::vector<bool>{true});
    watcher.reset();
    PumpFor(100);
    EXPECT_EQ(clientsWatched, (std::vector<bool>{true, false}));
}

TEST_F(ConfigServerTest, RequestWatchersAreCountedAndTheLastToLeaveDropsTheRequests) {
    auto first = LoggedIn();
    auto second = LoggedIn();
    first->Text("1");
    second->Text("1");
    PumpFor(50);
    EXPECT_EQ(watched, std::vector<bool>{true});
    EXPECT_EQ(announcesAsked, 1);
    CHttpHeader record;
    server->AnnounceRequest(601, record, "10.0.0.5", "");
    EXPECT_FALSE(first->Drain(50).empty());
    first->Text("2");
    PumpFor(50);
    EXPECT_EQ(watched, std::vector<bool>{true});
    second.reset();  // the last watcher goes with its connection
    PumpFor(100);
    EXPECT_EQ(watched, (std::vector<bool>{true, false}));
    // Nobody kept the request current meanwhile: a new watcher is not shown it by the server,
    // which asks for every active request again.
    auto late = LoggedIn();
    late->Text("1");
    PumpFor(50);
    EXPECT_TRUE(late->Drain(50).empty());
    EXPECT_EQ(watched, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(announcesAsked, 2);
    server->AnnounceRequest(601, record, "10.0.0.5", "");
    EXPECT_EQ(CConfigProgram::TextOf(late->Next()),
              "1 " + std::to_string(record.GetId()) + " + CHttpHeader ");
}

// A worker that saw the watch just before the last program left announces after it: nothing is
// kept, or the next program to watch would be shown a request whose end nobody tells it of.
TEST_F(ConfigServerTest, AnAnnounceWhileNobodyWatchesIsNotKept) {
    auto watcher = LoggedIn();
    watcher->Text("1");
    PumpFor(50);
    watcher->Text("2");
    PumpFor(50);
    ASSERT_EQ(watched, (std::vector<bool>{true, false}));
    CHttpHeader record;
    server->AnnounceRequest(701, record, "10.0.0.5", "");
    // Its end is not told: the engine drops the removals while nobody watches.
    auto late = LoggedIn();
    late->Text("1");
    PumpFor(50);
    EXPECT_TRUE(late->Drain(100).empty());
}

TEST_F(ConfigServerTest, ActiveRequestsFollowTheWatchAndThePause) {
    auto early = LoggedIn();
    early->Text("1");
    PumpFor(50);
    CHttpHeader first, second;
    first.m_method = "GET";
    server->AnnounceRequest(501, first, "10.0.0.5", "192.0.2.1");
    EXPECT_EQ(first.m_clientAddress, "10.0.0.5");
    EXPECT_EQ(first.m_serverAddress, "192.0.2.1");
    EXPECT_EQ(first.m_connectionId, 501u);
    EXPECT_EQ(CConfigProgram::TextOf(early->Next()),
              "1 " + std::to_string(first.GetId()) + " + CHttpHeader ");
    // Announced again (a later watcher asked for all): a program already shown it is not told twice.
    server->AnnounceRequest(501, first, "10.0.0.5", "192.0.2.1");
    EXPECT_TRUE(early->Drain(50).empty());

    // Paused: no new requests, but what was announced still changes and goes.
    early->Text("123");
    PumpFor(50);
    server->AnnounceRequest(502, second, "10.0.0.6", "");
    EXPECT_TRUE(early->Drain(50).empty());
    first.m_bytesReceived = 99;
    server->NotifyActiveConnection(501, first);
    EXPECT_EQ(CConfigProgram::TextOf(early->Next()),
              "3 " + std::to_string(first.GetId()) + " + CHttpHeader ");
    server->NotifyActiveConnection(502, second);
    EXPECT_TRUE(early->Drain(50).empty());

    // A program that starts watching now is shown both, as they are now.
    auto late = LoggedIn();
    late->Text("1");
    std::vector<std::string> shown = {CConfigProgram::TextOf(late->Next()),
                                      CConfigProgram::TextOf(late->Next())};
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown[0], "1 " + std::to_string(first.GetId()) + " + CHttpHeader ");
    // Watching again after a stop shows them again.
    late->Text("2");
    late->Text("1");
    EXPECT_EQ(CConfigProgram::TextOf(late->Next()).substr(0, 2), "1 ");
    EXPECT_EQ(CConfigProgram::TextOf(late->Next()).substr(0, 2), "1 ");
    EXPECT_TRUE(late->Drain(50).empty());

    server->RemoveActiveConnection(501);
    EXPECT_EQ(early->NextText(), "2 501 -");
    EXPECT_EQ(late->NextText(), "2 501 -");
    server->RemoveActiveConnection(501);
    server->RemoveActiveConnection(502);
    EXPECT_TRUE(early->Drain(50).empty());
    EXPECT_EQ(late->NextText(), "2 502 -");
}

TEST_F(ConfigServerTest, WorkerPushesWhileProgramsComeAndGo) {
    auto steady = LoggedIn();
    steady->Text("118 alice");
    PumpFor(50);
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            CTestRecord user;
            while (!done) {
                server->BroadcastStatusText("tick " + std::to_string(w), 0);
                server->SendObjectToUser("alice", 115, user);
                server->ClientAdded(user);
                server->ClientRemoved(user);
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        CConfigProgram passing(port);
        passing.Login("admin", "pw");
        passing.Text("3");
        passing.Drain(5);
    }
    done = true;
    for (auto& worker : workers)
        worker.join();
    // Every frame the steady program got is whole.
    for (const std::string& frame : steady->Drain(100)) {
        std::string text(frame.c_str());
        EXPECT_TRUE(text.rfind("58 0 + tick ", 0) == 0 || text.rfind("115 ", 0) == 0 ||
                    text.rfind("36 1 +", 0) == 0)
            << text;
    }
}

TEST_F(ConfigServerTest, AProgramThatStopsReadingDelaysNoOtherProgram) {
    auto steady = LoggedIn();
    auto stalled = Stalled("alice");
    steady->Drain(0);
    // A worker pushes the stalled program's user until it is dropped; meanwhile every answer to the
    // other program (an add, which goes to the stalled one too) comes at once.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        CTestRecord user = Large();
        while (!done) {
            server->SendObjectToUser("alice", 115, user);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest{};
    int answers = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while ((server->GetConnectionCount() > 1 || answers < 20) && Clock::now() < deadline) {
        CTestRecord added;
        Clock::time_point asked = Clock::now();
        steady->Send(ObjectRequest(kAdd, 0, added));
        std::string answer = CConfigProgram::TextOf(steady->Next());
        slowest = std::max(slowest, Clock::now() - asked);
        ASSERT_EQ(answer.rfind(std::to_string(kAdded) + " ", 0), 0u) << answer;
        ++answers;
    }
    done = true;
    worker.join();
    EXPECT_LT(slowest, std::chrono::seconds(1));
    EXPECT_EQ(server->GetConnectionCount(), 1u);
}

TEST_F(ConfigServerTest, AProgramFarBehindIsDroppedWithALogLine) {
    auto steady = LoggedIn();
    auto stalled = Stalled("alice");
    steady->Drain(0);
    CTestRecord user = Large();
    const size_t frame = CConfigProgram::ObjectRequest(115, user.GetId(), user).size() + 4;
    size_t pushed = 0;
    while (server->GetConnectionCount() > 1 && pushed < 64 * kMiB) {
        server->SendObjectToUser("alice", 115, user);
        pushed += frame;
        PumpFor(0);
    }
    EXPECT_EQ(server->GetConnectionCount(), 1u);
    // Never before its own queue holds the limit; beyond that only what the kernel took: the
    // engine's send buffer (grown to its largest) and the receive buffer of a program that never read.
    EXPECT_GT(pushed, CConfigConnection::kMaxBehind);
    EXPECT_LT(pushed, CConfigConnection::kMaxBehind + LargestSendBuffer() + kMiB);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().text,
              "Configuration connection from 127.0.0.1 closed: more than 4 MiB not read.");
    EXPECT_TRUE(stalled->Closed());
    // The other program is served on.
    EXPECT_EQ(steady->Login("admin", "pw"), std::string("36 1 + 1 ") + kVersion + "+00000");
}

TEST_F(ConfigServerTest, DeletingTheServerFreesThePort) {
    auto program = LoggedIn();
    server.reset();
    EXPECT_TRUE(program->Closed());
    CConfigProgram late(port);
    EXPECT_FALSE(late.Connected());
}

TEST_F(ConfigServerTest, APortInUseIsReportedAndNothingListens) {
    ConfigServerHooks hooks;
    std::vector<ReportedError> reported;
    hooks.reportError = [&](int32_t code, int32_t detail, const std::string& text) {
        reported.push_back({code, detail, text});
    };
    hooks.portSetting = "value \"Port\" of Somewhere";
    CConfigListenSocket second("127.0.0.1", port, hooks);
    EXPECT_FALSE(second.IsListening());
    ASSERT_GE(reported.size(), 2u);
    // The warning ends with the system's reason and the setting that moves the port, and comes
    // with the failure's code and error.
    const ReportedError& warning = reported.back();
    EXPECT_EQ(
        warning.text.rfind("Unable to open configuration listen socket on port " + std::to_string(port), 0),
        0u);
    EXPECT_TRUE(warning.text.ends_with(
        "using a different port number.\n\nAddress already in use. The port is value \"Port\" of Somewhere."))
        << warning.text;
    EXPECT_EQ(warning.code, 3);
    EXPECT_EQ(warning.detail, 10048);
}

}  // namespace
