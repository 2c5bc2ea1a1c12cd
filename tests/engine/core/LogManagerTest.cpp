/*
 * Runs the log manager on a temporary folder and compares the tab-separated files it leaves: one
 * for each audited user in Data/Audit and one for each service in Data/Logs. The manager is given
 * its folder, a lookup from client address to user name, and a fixed clock, so the text of every
 * line is known beforehand. Opening a file writes a "First Event" line ahead of the event that
 * caused it, which is how the tests see that a file was opened again. Where whole files are
 * compared, the manager is destroyed first and the files are read afterwards.
 */
#include "engine/core/LogManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "shared/records/LogEvent.h"
#include "tests/platform/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// Walks all levels and gives paths relative to the folder. Folders are left out, and the set makes
// the comparison independent of the order in which the file system lists the entries.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// Made once: mktime from several threads at a time looks like a race to ThreadSanitizer.
CTime Moment() {
    // With month 12 and day 31 a swap of the two shows in the expected text.
    static const CTime moment(2024, 12, 31, 23, 59, 58);
    return moment;
}

class LogManagerTest : public ::testing::Test {
  protected:
    // One level below the root, so a name that climbs out of Data still lands where the escape
    // test looks.
    std::string Data() const { return m_root.Path() + "/Data"; }
    // The lookup knows a single client, 192.168.0.9. Any other address gives an empty name, which
    // the service log has to show as "N/A".
    std::unique_ptr<CLogManager> Make() {
        return std::make_unique<CLogManager>(
            Data(), [](const std::string& client) { return client == "192.168.0.9" ? "carol" : ""; }, Moment);
    }
    TempRoot m_root;
};

}  // namespace

TEST_F(LogManagerTest, AuditAndLogLinesByteForByte) {
    auto logs = Make();
    // Both folders are there before the first write, made by the constructor.
    EXPECT_TRUE(fs::is_directory(Data() + "/Audit"));
    EXPECT_TRUE(fs::is_directory(Data() + "/Logs"));
    logs->WriteAudit("bob", "192.168.0.7", 3, kLogLogin, "");
    logs->WriteAudit("bob", "192.168.0.7", 3, kLogRequest, "http://example.org/");
    logs->WriteLog("SOCKS Proxy", "192.168.0.9", 4, kLogBannedAccess, "banned.example");
    logs->WriteLog("SOCKS Proxy", "192.168.0.8", 0, kLogServiceError, "");
    logs->WriteLog("SOCKS Proxy", "", 0, kLogServiceStop, "");
    // Destroyed before the reading, so the comparison does not depend on when a line reaches the
    // disk.
    logs.reset();

    // Two audit writes give three lines: the opening line repeats client, user and number of the
    // write that opened the file and has an empty text. The three service writes give four lines
    // in the same way.
    EXPECT_EQ(Slurp(Data() + "/Audit/bob.log"),
              "12/31/2024\t23:59:58\t192.168.0.7\tbob\t3\tFirst Event\t\n"
              "12/31/2024\t23:59:58\t192.168.0.7\tbob\t3\tLogin\t\n"
              "12/31/2024\t23:59:58\t192.168.0.7\tbob\t3\tRequest\thttp://example.org/\n");
    EXPECT_EQ(Slurp(Data() + "/Logs/SOCKS Proxy.log"),
              "12/31/2024\t23:59:58\t192.168.0.9\tcarol\t4\tFirst Event\t\n"
              "12/31/2024\t23:59:58\t192.168.0.9\tcarol\t4\tBanned Access\tbanned.example\n"
              "12/31/2024\t23:59:58\t192.168.0.8\tN/A\tN/A\tService Error\t\n"
              "12/31/2024\t23:59:58\tN/A\tN/A\tN/A\tService Stop\t\n");

    // A new manager opens the file again: a new run starts with a "First Event" line.
    Make()->WriteAudit("bob", "192.168.0.7", 1, kLogLogout, "");
    EXPECT_TRUE(Slurp(Data() + "/Audit/bob.log")
                    .ends_with("\thttp://example.org/\n"
                               "12/31/2024\t23:59:58\t192.168.0.7\tbob\t1\tFirst Event\t\n"
                               "12/31/2024\t23:59:58\t192.168.0.7\tbob\t1\tLogout\t\n"));
}

TEST_F(LogManagerTest, AUserNameCannotLeaveTheAuditFolder) {
    auto logs = Make();
    // A slash becomes %2F and a leading dot %2E, while later dots stay: "../../etc/x" turns into
    // "%2E.%2F..%2Fetc%2Fx". No separator is left, so each name is one file in its folder.
    for (const char* user : {"../../etc/x", "/etc/passwd", "..", "a/../../b"})
        logs->WriteAudit(user, "10.0.0.1", 1, kLogLogin, "");
    logs->WriteLog("../escape", "10.0.0.1", 1, kLogServiceStart, "");
    logs.reset();
    // Lists the whole root and not just Data, so a file that got out, or an extra one, fails the
    // comparison.
    EXPECT_EQ(FilesBelow(m_root.Path()),
              (std::set<std::string>{"Data/Audit/%2E.%2F..%2Fetc%2Fx.log", "Data/Audit/%2Fetc%2Fpasswd.log",
                                     "Data/Audit/%2E..log", "Data/Audit/a%2F..%2F..%2Fb.log",
                                     "Data/Logs/%2E.%2Fescape.log"}));
    // The reader takes the user's name as it is and finds the encoded file by itself. The manager
    // is a temporary and gone after this statement, so the reader has to work without it.
    auto reader = Make()->OpenForRead(Data() + "/Audit", "../../etc/x");
    ASSERT_TRUE(reader);
    CLogRecord record;
    ASSERT_TRUE(reader->ReadRecord(record));
    // The first record is the opening line, and it carries the real name, not the encoded one.
    EXPECT_EQ(record.m_user, "../../etc/x");
}

TEST_F(LogManagerTest, DeletingUserLogsMapsFilesBackToUsers) {
    auto logs = Make();
    for (const char* user : {"bob", "../../etc/x", "alice"})
        logs->WriteAudit(user, "10.0.0.1", 1, kLogLogin, "");
    logs->WriteLog("HTTP Proxy", "10.0.0.1", 1, kLogServiceStart, "");
    // Three files the manager did not write. The upper-case extension still makes a user's log, so
    // Carol is asked about; Totals.log and notes.txt belong to no user, are never asked about and
    // must stay.
    std::ofstream(Data() + "/Audit/Carol.LOG") << "x\n";
    std::ofstream(Data() + "/Audit/Totals.log") << "User: bob\n";
    std::ofstream(Data() + "/Audit/notes.txt") << "keep\n";

    std::vector<std::string> asked;
    // The callback gets the decoded user name and answers whether that user's file goes. Alice's
    // stays, the other three are removed.
    logs->DeleteUserLogs([&](const std::string& user) {
        asked.push_back(user);
        return user != "alice";
    });
    // The order of asking follows the folder listing, which is not fixed.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"../../etc/x", "Carol", "alice", "bob"}));
    EXPECT_EQ(FilesBelow(Data()), (std::set<std::string>{"Audit/alice.log", "Audit/Totals.log",
                                                         "Audit/notes.txt", "Logs/HTTP Proxy.log"}));

    // Files closed by the deletion are opened again by the next write.
    logs->WriteAudit("alice", "10.0.0.1", 2, kLogLogout, "");
    EXPECT_NE(Slurp(Data() + "/Audit/alice.log").find("\t2\tFirst Event\t\n"), std::string::npos);

    logs->DeleteServerLogs();
    EXPECT_FALSE(fs::exists(Data() + "/Logs/HTTP Proxy.log"));
    logs->WriteLog("HTTP Proxy", "10.0.0.1", 1, kLogServiceStart, "");
    EXPECT_TRUE(fs::exists(Data() + "/Logs/HTTP Proxy.log"));
}

// Odd threads write as bob and even ones as alice, so three threads share each audit file and all
// six share the service log.
TEST_F(LogManagerTest, ConcurrentWritersNeverInterleaveLines) {
    auto logs = Make();
    constexpr int kThreads = 6, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kLines; ++i) {
                // A hundred equal letters, a different one for each thread, make the lines long
                // enough for unguarded writes to run into each other.
                logs->WriteAudit(t % 2 ? "bob" : "alice", "10.0.0." + std::to_string(t), i, kLogRequest,
                                 std::string(100, static_cast<char>('a' + t)));
                logs->WriteLog("HTTP Proxy", "10.0.0." + std::to_string(t), i, kLogRequest, "x");
            }
        });
    for (auto& thread : threads)
        thread.join();
    logs.reset();
    size_t lines = 0;
    for (const char* path : {"/Audit/bob.log", "/Audit/alice.log", "/Logs/HTTP Proxy.log"}) {
        std::istringstream in(Slurp(Data() + path));
        std::string line;
        bool first = true;
        while (std::getline(in, line)) {
            CLogRecord record;
            record.Parse(line);
            // Only a file's first line may be the opening one. A second one would mean that two
            // threads each opened the file, and a torn line would not parse to the request event.
            EXPECT_EQ(record.m_event, first ? kLogFirstEvent : kLogRequest) << line;
            first = false;
            ++lines;
        }
    }
    // Each of the 6 x 300 rounds writes two lines, and each of the three files has one opening
    // line: 3600 + 3 = 3603.
    EXPECT_EQ(lines, 2u * kThreads * kLines + 3);
}
