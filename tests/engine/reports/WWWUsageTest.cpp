/*
 * Checks how a user's audit lines become report rows. The first test covers the step from URL to
 * host to site key; the others build tab-separated lines with Visit, Join and Opening, write them
 * to the fake context and call CReportThread::Compute directly. RowsOf then flattens the result to
 * strings, so one comparison covers the label, the eight numbers and the row order. The audit has
 * to be written before Compute is called.
 */
#include "engine/reports/WWWUsage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/reports/ReportThread.h"
#include "engine/reports/SiteKey.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/reports/FakeReportsContext.h"
#include "tests/platform/TempRoot.h"

namespace {

TEST(SiteKey, HostsAndTheirKeys) {
    // The host loses scheme, port and path and is lower-cased; a backslash ends it as a slash
    // does. The key is the last two labels, or three for endings such as co.uk and com.au:
    // a.b.example.co.uk gives example.co.uk. Under org.au two labels are kept, which gives org.au
    // itself. Numeric addresses, bracketed ones and single names stay whole.
    struct Case {
        const char* url;
        const char* host;
        const char* key;
    } cases[] = {
        {"http://www.example.com/a/b", "www.example.com", "example.com"},
        {"http://www.example.com", "www.example.com", "example.com"},
        {"http://host\\path", "host", "host"},
        {"WWW.Example.COM", "www.example.com", "example.com"},
        {"http://a.b.example.co.uk/", "a.b.example.co.uk", "example.co.uk"},
        {"http://News.BBC.co.uk/", "news.bbc.co.uk", "bbc.co.uk"},
        {"http://Shop.CO.UK/", "shop.co.uk", "shop.co.uk"},
        {"http://www.shop.com.au/", "www.shop.com.au", "shop.com.au"},
        {"http://www.shop.net.au/", "www.shop.net.au", "shop.net.au"},
        {"http://www.shop.org.au/", "www.shop.org.au", "org.au"},
        {"http://127.0.0.1:8080/x", "127.0.0.1", "127.0.0.1"},
        {"http://10.1.2.3/", "10.1.2.3", "10.1.2.3"},
        {"http://[::1]:8080/", "[::1]", "[::1]"},
        {"http://localhost:3128/", "localhost", "localhost"},
        {"http://Proxy.Pages/login", "proxy.pages", "proxy.pages"},
        {"ftp://", "", ""},
        // As earlier engines wrote a request: a blank after the scheme, or before a tunnel's host.
        {"http:// 127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"http:// Www.Example.com ", "www.example.com", "example.com"},
        {" secure.example.com", "secure.example.com", "example.com"},
        {"http:// ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host = HostOfUrl(c.url);
        EXPECT_EQ(host, c.host);
        // The key is taken from the host just computed, so SiteKeyOf gets its input already
        // lower-cased and without a port.
        EXPECT_EQ(SiteKeyOf(host, {"proxy.pages"}), c.key);
    }
}

// Rows of a report as "label sessions seconds out in out in banned bypasses".
std::vector<std::string> RowsOf(const CReport& report) {
    // Rows keep the report's own order, so a change in sorting fails a comparison too. A label may
    // itself contain a blank, as Unknown Server does.
    std::vector<std::string> rows;
    for (const auto& r : report.m_rows)
        rows.push_back(r->m_label + " " + std::to_string(r->m_sessions) + " " + std::to_string(r->m_seconds) +
                       " " + std::to_string(r->m_bytesOutToClient) + " " +
                       std::to_string(r->m_bytesInFromClient) + " " + std::to_string(r->m_bytesOutToServer) +
                       " " + std::to_string(r->m_bytesInFromServer) + " " +
                       std::to_string(r->m_bannedAccesses) + " " + std::to_string(r->m_bypasses));
    return rows;
}

// A web connection `n` from `start` to `end` (hh:mm:ss) fetching `url`, with `bytes` to the client.
std::vector<std::string> Visit(int n, const char* start, const char* end, const std::string& url, int bytes,
                               const char* service = "HTTP Proxy") {
    // Created and Request carry the start time, Traffic and Terminated the end time. The first
    // four Traffic fields are bytes to the client, from the client, to the server and from the
    // server, so each visit adds its bytes, 10, 10 and its bytes again.
    std::string number = std::to_string(n);
    return {std::string(start) + "\t" + number + "\tCreated\t" + service,
            std::string(start) + "\t" + number + "\tRequest\t" + url,
            std::string(end) + "\t" + number + "\tTraffic\t" + std::to_string(bytes) + "\t10\t10\t" +
                std::to_string(bytes) + "\t1",
            std::string(end) + "\t" + number + "\tTerminated\t"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    // The parts are appended in the order given, so a caller lists its visits in the order the
    // audit should have them.
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The user's history always begins with a connection that is not counted.
std::vector<std::string> Opening() {
    // This connection gives no session, no time and no row per site, but its traffic still counts
    // for the user. That is why the expected per-user rows include 7, 10, 10 and 7 on top of the
    // visits: 100 + 50 bytes become 157.
    return Join(
        {{"08:00:00\t1\tFirst Event\t"}, Visit(1, "08:00:00", "08:00:01", "http://opening.test/", 7)});
}

// One audit with the rows expected from two reports on it, one grouped by site and one by user.
struct ComputeCase {
    const char* name;
    std::vector<std::string> audit;
    std::vector<std::string> perSite;
    std::vector<std::string> perUser;
};

class WWWUsage : public ::testing::Test {
  protected:
    // The root must be declared before the context, which is initialised from its path.
    TempRoot root;
    FakeReportsContext context{root.Path()};

    std::vector<std::string> Compute(CReport& report) {
        // The flag stays false, so the computation runs to its end. The rows land in the caller's
        // report, which tests can go on to inspect.
        std::atomic<bool> cancelled{false};
        CReportThread::Compute(context, context.GetWebNames(), report, cancelled);
        return RowsOf(report);
    }
};

TEST_F(WWWUsage, ComputationTable) {
    context.users = {"pat"};
    // Time runs from the first visit's start to the last one's end plus 300 s. Visits at 09:00:00
    // and 09:03:20 to 09:03:30 make one session of 210 + 300 = 510 s. When the same site returns
    // after 400 s there are two sessions but only 310 s, one visit's 10 s plus 300. Moving to
    // another site credits the gap: a.test gets 70 s until b.test starts, then 5 + 300 on its
    // return, 375 in all.
    const ComputeCase cases[] = {
        {"the first connection counts nowhere", Opening(), {}, {"pat 0 0 7 10 10 7 0 0"}},
        {"two visits 200 s apart are one session",
         Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://www.a.test/1", 100),
               Visit(3, "09:03:20", "09:03:30", "http://a.test/2", 50)}),
         {"a.test 1 510 150 20 20 150 0 0"},
         {"pat 1 510 157 30 30 157 0 0"}},
        {"400 s apart they are two",
         Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://a.test/1", 100),
               Visit(3, "09:06:40", "09:06:50", "http://a.test/2", 50)}),
         {"a.test 2 310 150 20 20 150 0 0"},
         {"pat 2 310 157 30 30 157 0 0"}},
        {"a change of site credits the gap up to the time-out",
         Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://a.test/", 1),
               Visit(3, "09:01:10", "09:01:20", "http://b.test/", 2),
               Visit(4, "10:00:00", "10:00:05", "http://a.test/", 3)}),
         {"a.test 2 375 4 20 20 4 0 0", "b.test 1 310 2 10 10 2 0 0"},
         {"pat 3 685 13 40 40 13 0 0"}},
        {"SOCKS traffic counts per user only",
         Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://a.test/", 5, "SOCKS Proxy")}),
         {},
         {"pat 0 0 12 20 20 12 0 0"}},
        {"an ignored site adds nothing per site",
         Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://ads.ignored.test/", 5)}),
         {},
         {"pat 0 0 12 20 20 12 0 0"}},
        {"a web connection without a host goes to Unknown Server",
         Join({Opening(),
               {"09:00:00\t2\tCreated\tHTTP Proxy", "09:00:09\t2\tTraffic\t3\t4\t5\t6\t1",
                "09:00:10\t2\tTerminated\t"}}),
         {"Unknown Server 0 0 3 4 5 6 0 0"},
         {"pat 0 0 10 14 15 13 0 0"}},
        {"Server Connect names the site; its host and the URL's agree without port and case",
         Join({Opening(),
               {"09:00:00\t2\tCreated\tHTTP Proxy", "09:00:00\t2\tRequest\thttp://WWW.Example.COM:8080/x",
                "09:00:01\t2\tServer Connect\t0\t192.0.2.1\t8080\twww.example.com",
                "09:00:02\t2\tBanned Access\thttp://www.example.com:8080/x"},
               Visit(3, "09:00:03", "09:00:04", "http://www.example.com:8080/y", 1)}),
         {"example.com 1 304 1 10 10 1 1 0"},
         {"pat 1 304 8 20 20 8 1 0"}},
        {"an old audit's request with a blank is the site its server connect names",
         Join({Opening(),
               {"09:00:00\t2\tCreated\tHTTP Proxy", "09:00:00\t2\tRequest\thttp:// 127.0.0.1",
                "09:00:01\t2\tServer Connect\t0\t127.0.0.1\t80\t127.0.0.1",
                "09:00:02\t2\tTraffic\t5\t10\t10\t5\t1", "09:00:02\t2\tTerminated\t"},
               Visit(3, "09:00:03", "09:00:04", "http:// 127.0.0.1", 1)}),
         {"127.0.0.1 1 304 6 20 20 6 0 0"},
         {"pat 1 304 13 30 30 13 0 0"}},
        {"a First Event mid-file restarts the numbers",
         Join({Opening(),
               Visit(2, "09:00:00", "09:00:10", "http://a.test/", 10),
               {"10:00:00\t1\tFirst Event\t"},
               Visit(1, "10:00:00", "10:00:10", "http://b.test/", 20),
               Visit(2, "11:00:00", "11:00:10", "http://a.test/", 30)}),
         {"a.test 2 620 40 20 20 40 0 0", "b.test 1 310 20 10 10 20 0 0"},
         {"pat 3 930 67 40 40 67 0 0"}},
    };
    // Each case overwrites pat's audit and uses new report objects, so no rows carry over. The
    // ignore pattern is set in every case, though just one case visits a site that matches it.
    for (const ComputeCase& c : cases) {
        SCOPED_TRACE(c.name);
        context.WriteAudit("pat", c.audit);
        CReportWWWUserSessionsPerSite perSite;
        perSite.m_ignoredSites = {"*.ignored.test"};
        EXPECT_EQ(Compute(perSite), c.perSite);
        CReportWWWUserSessionsPerUser perUser;
        perUser.m_ignoredSites = {"*.ignored.test"};
        EXPECT_EQ(Compute(perUser), c.perUser);
    }
}

TEST_F(WWWUsage, UsersDifferingInCaseAreTwoUsers) {
    // Bob is listed twice but read once: his row shows 7 + 1 = 8 bytes, not 16. The expected order
    // puts bob before Bob although Bob is listed first.
    context.users = {"Bob", "bob", "Bob"};
    context.WriteAudit("Bob", Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://a.test/", 1)}));
    context.WriteAudit("bob", Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://b.test/", 2)}));
    CReportWWWUserDataPerUser perUser;
    EXPECT_EQ(Compute(perUser),
              (std::vector<std::string>{"bob 1 310 9 20 20 9 0 0", "Bob 1 310 8 20 20 8 0 0"}));
    CReportWWWUserSessionsPerSite perSite;
    EXPECT_EQ(Compute(perSite),
              (std::vector<std::string>{"a.test 1 310 1 10 10 1 0 0", "b.test 1 310 2 10 10 2 0 0"}));
}

TEST_F(WWWUsage, SelectionTakesNamedUsersThenGroupMembersOnce) {
    context.users = {"ann", "bob", "cy"};
    context.groups["kids"] = {"cy", "ann"};
    CUsersAndGroups selection(0);
    selection.m_users.AddGroup("bob");
    selection.m_users.AddGroup("ann");
    selection.m_groups.AddGroup("kids");
    // Named users come first in the order they were added, then group members not yet taken. ann
    // is both named and in kids, so the group contributes only cy.
    EXPECT_EQ(CReportThread::CoveredUsers(context, selection),
              (std::vector<std::string>{"bob", "ann", "cy"}));
    CReportWWWUserSessionsPerUser report;
    // With everyone off and no user or group named, nobody is covered: there are no rows, and both
    // times keep the values that mean no time.
    report.m_selection.m_everyone = 0;
    EXPECT_TRUE(Compute(report).empty());
    EXPECT_EQ(report.m_firstTime, CReport::NoFirstTime());
    EXPECT_EQ(report.m_lastTime, CReport::NoLastTime());
}

TEST_F(WWWUsage, FirstAndLastTimeSpanTheCountedConnections) {
    context.users = {"pat"};
    context.WriteAudit("pat", Join({Opening(), Visit(2, "09:00:00", "09:00:10", "http://a.test/", 1),
                                    Visit(3, "09:30:00", "09:31:00", "http://a.test/", 1)}));
    CReportWWWUserTimePerSite report;
    Compute(report);
    // The opening connection at 08:00:00 does not count, so the span begins at 09:00:00. It ends
    // with the last visit at 09:31:00, without the 300 s that session time adds. The lines hold
    // only a time of day; the day comes from the fake context.
    EXPECT_EQ(report.m_firstTime, CTime(2026, 12, 14, 9, 0, 0));
    EXPECT_EQ(report.m_lastTime, CTime(2026, 12, 14, 9, 31, 0));
}

}  // namespace
