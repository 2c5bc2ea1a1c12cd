// The right-pane lists' rules without a display: byte counts, the Activity and Current Users rows,
// their order, the remembered sort state and the pause of request notices.
#include <gtest/gtest.h>

#include <QLocale>
#include <limits>

#include "admin/core/ClientRules.h"
#include "admin/core/ListSettings.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/RequestRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TextHelpers.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "shared/records/ClientConnection.h"
#include "shared/records/HttpHeader.h"
#include "tests/admin/FakeEngine.h"
#include "tests/platform/TempRoot.h"

namespace {

// Numbers as a person in the United States reads them.
class UsLocale : public ::testing::Test {
  protected:
    // The default locale is global to the process, and it decides the digit grouping and the
    // decimal sign in the expected texts.
    UsLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Puts the system's locale back as the default, so that tests outside this fixture do not see
    // the American one.
    ~UsLocale() override { QLocale::setDefault(QLocale::system()); }
};

using ByteCount = UsLocale;
using RequestRows = UsLocale;

// A unit is used up to 9,999 and then gives way to the next: 9999 * KB is "9,999KB", and one byte
// more is 9.76 MB, shown as "10MB". KB and MB round up, GB cuts off, so 11 GB less one byte is
// "10GB".
TEST_F(ByteCount, UnitsRoundUpUntilGigabytes) {
    constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    struct Case {
        int64_t count;
        // Whether the word "bytes" follows a plain count, as in "5,000 bytes" against "5,000".
        bool unit;
        const char* text;
    } cases[] = {
        {0, true, "0 bytes"},          {5000, true, "5,000 bytes"},
        {5000, false, "5,000"},        {9999, true, "9,999 bytes"},
        {10000, true, "10KB"},  // 9.77 rounded up
        {2000000, true, "1,954KB"},    {9999 * KB, true, "9,999KB"},
        {9999 * KB + 1, true, "10MB"}, {9999 * MB, true, "9,999MB"},
        {9999 * MB + 1, true, "9GB"},  // truncated, not rounded
        {11 * GB - 1, true, "10GB"},   {std::numeric_limits<int64_t>::max(), true, "8,589,934,591GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(trevallo::FormatByteCount(c.count, c.unit), c.text);
    }
}

CHttpHeader Request(const std::string& method, int32_t length, int32_t received) {
    CHttpHeader h;
    h.m_method = method;
    h.m_scheme = "http://";
    h.m_host = {1, "example.org"};
    h.m_path = "/file.zip";
    h.m_contentLength = length;
    h.m_bytesReceived = received;
    h.m_clientAddress = "10.0.0.7";
    return h;
}

// The image is 13 plus the number of full 1/16 steps received: 2500 of 5000 is 8 steps, giving 21.
// From 99 % on it is 29, though 990 of 1000 has just 15 full steps. A length of zero or less has
// no share, so the text is "Unknown" and the image stays 13.
TEST_F(RequestRows, BytesTextAndImageFollowTheShareReceived) {
    struct Case {
        // Both are 32-bit. In the last case 100 times 1 << 29 would not fit in 32 bits, so the
        // share has to be worked out in a wider type to come to 25.0%.
        int32_t length, received;
        const char* text;
        int32_t image;
    } cases[] = {
        {0, 0, "Unknown", 13},
        {-1, 500, "Unknown", 13},
        {5000, 0, "0.0% of 5,000 bytes", 13},
        {5000, 2500, "50.0% of 5,000 bytes", 21},
        {1600, 100, "6.3% of 1,600 bytes", 14},  // exactly one 6.25 % step
        {1600, 99, "6.2% of 1,600 bytes", 13},
        {1600, 1500, "93.8% of 1,600 bytes", 28},
        {1000, 989, "98.9% of 1,000 bytes", 28},
        {1000, 990, "99.0% of 1,000 bytes", 29},
        {2000000, 2000000, "100.0% of 1,954KB", 29},
        {std::numeric_limits<int32_t>::max(), 1 << 29, "25.0% of 2,048MB", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CHttpHeader h = Request("GET", c.length, c.received);
        EXPECT_EQ(CRequestRules::BytesText(h), c.text);
        EXPECT_EQ(CRequestRules::BytesImage(h), c.image);
    }
}

TEST_F(RequestRows, RelayedConnectionsCountBothWaysPast4GiB) {
    CHttpHeader h = Request("Mapping", 0, 0);
    // This mark makes the row a relay, whose bytes are taken from the two counts below, slot 6 for
    // out and slot 7 for in, and not from the content length.
    h.m_cacheValues[2] = 1;
    h.m_cacheValues[6] = 5000;
    // Held in a signed field, the count is negative, so it must be read back as unsigned:
    // 0xF0000000 is 4,026,531,840 bytes, exactly 3,840 MB.
    h.m_cacheValues[7] = static_cast<int32_t>(0xF0000000u);  // a 32-bit count past 2 GiB
    EXPECT_EQ(CRequestRules::BytesText(h), "Out: 5,000 bytes; In: 3,840MB");
    // Sent plus received, summed without wrapping.
    EXPECT_EQ(CRequestRules::BytesValue(h), 5000 + int64_t{0xF0000000u});
}

TEST_F(RequestRows, TypesRequestersAndImages) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(CHttpHeader&);
        const char* type;
        const char* requester;
        int32_t rowImage, requesterImage;
    } cases[] = {
        {"plain", [](CHttpHeader&) {}, "http", "10.0.0.7", 0, 4},
        {"user", [](CHttpHeader& h) { h.m_userName = "ann"; }, "http", "ann (10.0.0.7)", 0, 7},
        {"marked user",
         [](CHttpHeader& h) {
             h.m_userName = "ann";
             // The flag changes the requester's image from 7 to 8 and leaves the text alone.
             h.m_userFlag = 1;
         },
         "http", "ann (10.0.0.7)", 0, 8},
        {"scheduled",
         [](CHttpHeader& h) {
             // A scheduled request shows "Scheduler" in place of the client address, and has its
             // own row and requester images. A prefetch depth does the same with "Prefetch".
             h.m_schedulerItem = {1, "7"};
         },
         "http", "Scheduler", 3, 5},
        {"prefetch",
         [](CHttpHeader& h) {
             h.m_precacheDepth = {1, "2"};
         },
         "http", "Prefetch", 1, 6},
        {"connect",
         [](CHttpHeader& h) {
             h.m_method = "CONNECT";
             // With no scheme a CONNECT is shown as "SSL". The next case keeps its scheme, and
             // that scheme is shown instead; both rows get image 2.
             h.m_scheme.clear();
         },
         "SSL", "10.0.0.7", 2, 4},
        {"socks relay, connected",
         [](CHttpHeader& h) {
             h.m_method = "CONNECT";
             h.m_scheme = "SOCKS5";
         },
         "SOCKS5", "10.0.0.7", 2, 4},
        {"answered", [](CHttpHeader& h) { h.m_cacheValues[1] = 1; }, "http", "10.0.0.7", 10, 4},
        {"relay", [](CHttpHeader& h) { h.m_cacheValues[2] = 1; }, "http", "10.0.0.7", 2, 4},
        {"relay ssl to server",
         [](CHttpHeader& h) {
             // Slots 4 and 5 refine the relay's image 2: slot 4 alone gives 11, and both together
             // give 9. The type text is still taken from the scheme.
             h.m_cacheValues[2] = 1;
             h.m_cacheValues[4] = 1;
         },
         "http", "10.0.0.7", 11, 4},
        {"relay ssl both",
         [](CHttpHeader& h) {
             h.m_cacheValues[2] = 1;
             h.m_cacheValues[4] = h.m_cacheValues[5] = 1;
         },
         "http", "10.0.0.7", 9, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh header for each case, so that marks set by one do not reach the next.
        CHttpHeader h = Request("GET", 100, 0);
        c.change(h);
        EXPECT_EQ(CRequestRules::TypeText(h), c.type);
        EXPECT_EQ(CRequestRules::RequesterText(h), c.requester);
        EXPECT_EQ(CRequestRules::RowImage(h), c.rowImage);
        EXPECT_EQ(CRequestRules::RequesterImage(h), c.requesterImage);
    }
}

// Apart from the command and the bytes, the two requests are equal in the tested columns, so the
// -1 there comes from GET sorting before POST. For bytes, 100 against 5000 gives a positive
// result, which puts the larger one first.
TEST(RequestOrder, ColumnsCompareWithoutCaseAndTieOnTheCommand) {
    CRequestRules rules;
    CHttpHeader a = Request("GET", 100, 0), b = Request("POST", 5000, 0);
    b.m_host.value = "EXAMPLE.org";  // same host but for case: the command decides
    struct Case {
        int column;
        int sign;
    } cases[] = {
        {CRequestRules::kCommand, -1},   {CRequestRules::kHost, -1}, {CRequestRules::kType, -1},
        {CRequestRules::kPath, -1},      {CRequestRules::kBytes, 1},  // larger first
        {CRequestRules::kRequester, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Comparing both ways round checks that swapping the arguments flips the sign, which a
        // sort needs to give a consistent order.
        int ab = rules.Compare(a, b, c.column), ba = rules.Compare(b, a, c.column);
        // Reduced to its sign, since the size of a comparison result carries no meaning.
        EXPECT_EQ(ab > 0 ? 1 : (ab < 0 ? -1 : 0), c.sign);
        EXPECT_EQ(ba > 0 ? 1 : (ba < 0 ? -1 : 0), -c.sign);
    }
    // Equal byte values are equal: no tie-break there.
    b.m_contentLength = 100;
    // The commands still differ, so a tie-break on the command would have shown up as a result
    // other than zero.
    EXPECT_EQ(rules.Compare(a, b, CRequestRules::kBytes), 0);
}

// The image depends on how the user is known: 0 for a name, 1 for a name assumed from the address,
// 2 for none. The prefetch flag changes the image in the user column alone, to 3, and leaves the
// address column at 2.
TEST(ClientRows, UserTextsImagesAndOrder) {
    CClientRules rules;
    struct Case {
        const char* name;
        void (*change)(CClientConnection&);
        const char* user;
        int32_t image, userImage;
    } cases[] = {
        {"nobody", [](CClientConnection&) {}, "Unknown", 2, 2},
        {"logged in", [](CClientConnection& c) { c.m_userName = "ann"; }, "ann", 0, 0},
        {"full name",
         [](CClientConnection& c) {
             c.m_userName = "ann";
             c.m_userText = "Ann Lee";
         },
         "ann (Ann Lee)", 0, 0},
        {"known by address",
         [](CClientConnection& c) {
             c.m_userName = "bob";
             c.m_assumed = 1;
         },
         "bob", 1, 1},
        {"prefetcher", [](CClientConnection& c) { c.m_prefetchFlag = 1; }, "Unknown", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is set before the change is applied, and in all cases its column shows just
        // the address, whatever is known of the user.
        CClientConnection client;
        client.m_clientAddress = "127.0.0.1";
        c.change(client);
        EXPECT_EQ(rules.Text(client, CClientRules::kAddress), "127.0.0.1");
        EXPECT_EQ(rules.Text(client, CClientRules::kUser), c.user);
        EXPECT_EQ(rules.Image(client, CClientRules::kAddress), c.image);
        EXPECT_EQ(rules.Image(client, CClientRules::kUser), c.userImage);
    }

    CClientConnection x, y;
    x.m_clientAddress = "10.0.0.2";
    y.m_clientAddress = "10.0.0.10";
    x.m_userName = y.m_userName = "Ann";
    y.m_userName = "ann";
    x.m_firstSeen = CTime(2000);
    y.m_firstSeen = CTime(1000);
    EXPECT_GT(rules.Compare(x, y, CClientRules::kUser), 0);  // same user without case: by address
    // The creation time does compare as a number, and 2000 is later than 1000.
    EXPECT_GT(rules.Compare(x, y, CClientRules::kCreated), 0);
    EXPECT_GT(rules.Compare(x, y, CClientRules::kAddress), 0);
}

// Starts with nothing stored, so the first reads show the defaults and the later ones what the
// calls in between have stored. The steps build on each other and cannot be reordered freely.
TEST(ListSettings, DefaultsStoredOrderAndSortState) {
    TempRoot root;
    CRequestRules requests;
    CClientRules clients;
    CListSettings requestSettings(requests), clientSettings(clients);
    // The requests list does not re-sort on every change unless asked; the others do.
    EXPECT_FALSE(requestSettings.AutoArrange());
    EXPECT_TRUE(clientSettings.AutoArrange());
    EXPECT_EQ(requestSettings.ArrangeBy(), 15);
    // Reading the kind above has stored its default. The fallback of 0 here would show if it had
    // not.
    EXPECT_EQ(trevallo::Section("View\\Requests List").GetInt("ArrangeBy", 0), 15);  // written back
    EXPECT_EQ(requestSettings.ColumnWidth(5), 250);

    struct OrderCase {
        std::vector<int> stored, shown;
    } orders[] = {
        {{5, 0, 1, 2, 3, 4}, {5, 0, 1, 2, 3, 4}},
        {{0, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}},  // a column twice, one missing
        {{0, 1, 2, 3, 4, 9}, {0, 1, 2, 3, 4, 5}},  // no such column
    };
    for (const OrderCase& c : orders) {
        // An order has to name each of the six columns once. Otherwise the whole of it is dropped
        // for the default order, not repaired in part.
        requestSettings.SetColumnOrder(c.stored);
        EXPECT_EQ(requestSettings.ColumnOrder(), c.shown);
    }

    // Three clicks on one header: ascending, descending, ascending; another header starts ascending.
    CListSort sort(requests, requestSettings);
    struct Click {
        int column;
        int shownColumn;
        bool descending;
    } clicks[] = {{2, 2, false}, {2, 2, true}, {2, 2, false}, {2, 2, true}, {4, 4, false}};
    for (const Click& c : clicks) {
        // The clicks share one state, so their sequence matters. The last one moves to column 4
        // and starts ascending, though column 2 was left descending.
        SortOrder order = sort.ByHeaderClick(c.column);
        EXPECT_EQ(order.column, c.shownColumn);
        EXPECT_EQ(order.descending, c.descending);
    }
    // Kinds are not column numbers: column 4 is stored as kind 18, and kind 16 below shows its
    // arrow on column 2.
    EXPECT_EQ(requestSettings.ArrangeBy(), 18);
    // The arrange commands: the same kind flips, another kind sorts ascending, -1 keeps the order.
    EXPECT_TRUE(sort.ByKind(18).descending);
    EXPECT_TRUE(sort.ByKind(-1).descending);
    SortOrder byHost = sort.ByKind(16);
    EXPECT_EQ(byHost.column, 2);
    EXPECT_FALSE(byHost.descending);
    // A kind no column has shows the arrow on the first column.
    requestSettings.SetArrangeBy(3);
    EXPECT_EQ(sort.Current().column, 0);
}

// Two limits keep the notices from being switched on and off at each row. Above 74 rows the list
// pauses, and it resumes at 65 or fewer. In between it stays as it was, so 66 rows is paused on
// the way down from 80 but not after the resume at 65.
TEST(RequestFlowControl, PausesPast74ResumesAt65Once) {
    TempRoot root;
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", fake.Port(), "", ""}, "", "1.0.0.1");
    connection.Open();
    ASSERT_TRUE(fake.WaitForFrames(3));  // the login
    CDVActivity activity(&connection);
    struct Step {
        size_t rows;
        bool paused;
        // The total and not the count of this step: it stays at 1 from the first 75 rows until the
        // resume makes it 2.
        size_t frames;  // sent so far after the login
    } steps[] = {
        {64, false, 0}, {74, false, 0}, {75, true, 1},  {80, true, 1}, {75, true, 1},
        {66, true, 1},  {65, false, 2}, {66, false, 2}, {75, true, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rows);
        activity.FollowRowCount(s.rows);
        EXPECT_EQ(activity.Paused(), s.paused);
        ASSERT_TRUE(fake.WaitForFrames(3 + s.frames));
    }
    std::vector<std::string> texts = fake.Texts();
    // Skips the three login frames and compares the rest exactly, so a pause or resume sent twice
    // would fail. "123" is the pause and "122" the resume.
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end()),
              (std::vector<std::string>{"123", "122", "123"}));
}

}  // namespace
