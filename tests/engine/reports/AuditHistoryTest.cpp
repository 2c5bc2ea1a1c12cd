#include "engine/reports/AuditHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"
#include "tests/platform/TempRoot.h"

namespace {

const WebNames kNames{{"HTTP Proxy"}, {}};

// A file read whole: its closed groups as "url:records", in order, and the records seen.
struct Read {
    std::vector<std::string> groups;
    size_t records = 0;
    bool whole = false;
};

Read ReadFile(const std::string& folder, const std::atomic<bool>& cancelled) {
    CLogFile file(folder, "bob");
    EXPECT_TRUE(file.OpenForRead());
    Read read;
    auto seen = [&](const CLogRecord&) { ++read.records; };
    auto closed = [&](const AuditGroup& group) {
        read.groups.push_back(group.url + ":" + std::to_string(group.records));
    };
    read.whole = CAuditHistory(kNames, cancelled).Read(file, seen, closed);
    return read;
}

}  // namespace

TEST(AuditHistory, GroupsByNumberInOrderOfFirstAppearanceAndAFirstEventStartsNewGroups) {
    TempRoot root;
    CLogFile writer(root.Path(), "bob");
    CTime when(2024, 3, 5, 6, 7, 8);
    ASSERT_TRUE(writer.OpenForAppend());
    writer.Write(when, "c", "bob", 1, kLogCreated, "HTTP Proxy");  // First Event 1, Created 1
    writer.Write(when, "c", "bob", 2, kLogRequest, "http://b/");   // Request 2
    writer.Write(when, "c", "bob", 1, kLogRequest, "http://a/");   // Request 1
    writer.Close();
    ASSERT_TRUE(writer.OpenForAppend());                          // a new run numbers from 1 again
    writer.Write(when, "c", "bob", 1, kLogRequest, "http://c/");  // First Event 1, Request 1
    writer.Close();
    std::atomic<bool> cancelled{false};
    Read read = ReadFile(root.Path(), cancelled);
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(read.records, 6u);
    EXPECT_EQ(read.groups, (std::vector<std::string>{"http://a/:3", "http://b/:1", "http://c/:2"}));

    cancelled = true;
    read = ReadFile(root.Path(), cancelled);
    EXPECT_FALSE(read.whole);
    EXPECT_TRUE(read.groups.empty());
}

TEST(AuditHistory, OpenGroupsHoldBoundedBytesTheOldestClosingFirst) {
    TempRoot root;
    // Groups with 60 KiB URLs, all open at once (no First Event): far more than the bound holds.
    const int groups = static_cast<int>(CAuditHistory::kMaxOpenBytes / (60 * 1024)) * 2;
    {
        std::ofstream out(root.Path() + "/bob.log");
        for (int n = 1; n <= groups; ++n)
            out << "12/14/2026\t10:00:00\tc\tbob\t" << n << "\tRequest\thttp://" << n << "/"
                << std::string(60 * 1024, 'p') << "\n";
        // The first number again, after its group had to close: a group of its own, last.
        out << "12/14/2026\t10:00:01\tc\tbob\t1\tTraffic\t1\t2\t3\t4\t5\n";
    }
    CLogFile file(root.Path(), "bob");
    ASSERT_TRUE(file.OpenForRead());
    std::atomic<bool> cancelled{false};
    std::vector<std::string> hosts;
    size_t mostOpen = 0, read = 0;
    auto seen = [&](const CLogRecord&) { mostOpen = std::max(mostOpen, ++read - hosts.size()); };
    auto closed = [&](const AuditGroup& group) { hosts.push_back(group.host); };
    ASSERT_TRUE(CAuditHistory(kNames, cancelled).Read(file, seen, closed));
    ASSERT_EQ(hosts.size(), static_cast<size_t>(groups) + 1);
    for (int n = 1; n <= groups; ++n)
        EXPECT_EQ(hosts[n - 1], std::to_string(n));
    EXPECT_EQ(hosts.back(), "");
    EXPECT_LE(mostOpen * 60 * 1024, CAuditHistory::kMaxOpenBytes + 120 * 1024);
}
