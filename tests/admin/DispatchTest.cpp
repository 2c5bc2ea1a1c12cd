// Engine messages turned into item updates and hints: codes 36, 49, 58 and 66 by the connection,
// every other one as hint 100 and then through the items to the hints of their lists.
#include <gtest/gtest.h>

#include <functional>

#include "admin/core/AdministrationItems.h"
#include "admin/core/FilteringItems.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/UserItems.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/IPMask.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"

namespace {

// An object message for a record made by class name, given an identity and filled by `fill`.
std::string Object(int32_t code, const char* cls, uint32_t id,
                   const std::function<void(CDVObject&)>& fill = nullptr) {
    // The record is owned through CObject, and the CDVObject pointer is only a second view of it,
    // so both end with this function.
    std::unique_ptr<CObject> object(CRuntimeClass::FromName(cls)->CreateObject());
    auto* record = dynamic_cast<CDVObject*>(object.get());
    // The fill runs before SetId, so the identity asked for wins over one the fill may have set.
    if (fill) fill(*record);
    record->SetId(id);
    std::string message;
    CConfigMessage::Fault fault;
    // A record that can't be written fails the test with the fault's text, but the function still
    // returns, so the caller goes on with whatever the message then holds.
    EXPECT_TRUE(CConfigMessage::BuildObject(code, '+', *record, message, fault)) << fault.text;
    return message;
}

std::string Removal(int32_t code, uint32_t id, const char* cls) {
    // The added character is a real zero byte that counts in the string's size, so the message
    // carries its own end mark just as Text gives one to plain messages.
    return CConfigMessage::Removal(code, id, cls) + '\0';
}

std::string Text(const std::string& text) {
    return text + '\0';
}

// The flags are captured by value, so the returned filler can be run long after this call. It
// casts without a check and may only be given to Object together with "CSite".
std::function<void(CDVObject&)> Site(bool banned, bool approved, bool notCached) {
    return [=](CDVObject& record) {
        auto& site = static_cast<CSite&>(record);
        site.m_name = "example";
        site.m_banned = banned;
        site.m_approved = approved;
        site.m_notCached = notCached;
    };
}

class Dispatch : public ::testing::Test {
  protected:
    // The connection is never opened in these tests. Messages go straight into DispatchReply, so
    // the results depend on the dispatch code and not on a socket or on timing.
    Dispatch() : m_connection(&m_document, CServerEntry{"127.0.0.1", 913, "", ""}, "", "1.0.0.1") {
        // Hints are recorded from the document, not from one connection, so those raised by the
        // extra connections that some tests build on the same document land in m_hints too.
        QObject::connect(&m_document, &CTrevalloDoc::updated,
                         [this](int32_t hint, const CUpdateHint&) { m_hints.push_back(hint); });
    }

    // Walks from a top-level item down through child positions: {3, 2} is child 2 of item 3. The
    // path must hold at least one index, and every step must exist, since nothing here checks the
    // children.
    CDVMachineItem& Item(const std::vector<size_t>& path) {
        CDVMachineItem* item = m_connection.GetItem(path[0]);
        for (size_t i = 1; i < path.size(); ++i)
            item = item->GetChild(path[i]);
        return *item;
    }

    // Members are built in this order and destroyed in reverse: the Qt application has to exist
    // before the document and the connection, and the connection has to go before the document it
    // points to.
    QCoreApplication& m_application = TestApplication();
    TempRoot m_root;
    CTrevalloDoc m_document;
    CServerConnection m_connection;
    std::vector<int32_t> m_hints;
};

// Where each list sits in the tree.
const std::vector<size_t> kActivity{0, 0}, kCurrentUsers{0, 2}, kServers{1}, kUsers{2, 0}, kGroups{2, 1},
    kSiteFilters{3, 0}, kBanned{3, 2}, kApproved{3, 3}, kPrefetch{4}, kDontPrefetch{4, 0}, kStorage{5},
    kDontCache{5, 0}, kAdministration{7}, kDialer{7, 1}, kIPRanges{7, 2};

// One message and its expected effect. An empty `records` means that only the hints are checked,
// as for values that no list keeps.
struct Row {
    const char* what;
    std::vector<std::string> before;  // delivered first; their hints are not counted
    std::string message;
    std::vector<int32_t> hints;
    std::vector<std::pair<std::vector<size_t>, size_t>> records;  // list -> records held after
};

}  // namespace

TEST_F(Dispatch, MessagesBecomeRecordsAndHints) {
    // Built once because several rows use it in different roles: as the tested message, as the
    // record already present, and cut by three bytes as a damaged image.
    const std::string user7 =
        Object(99, "CUser", 7, [](CDVObject& r) { static_cast<CUser&>(r).m_userId = "ann"; });
    // Hints are compared whole and in order, so {100} alone says that nothing followed the general
    // hint. A change or a delete that finds no record of its identity ends that way and leaves the
    // count as it was. The approved site's change still gives 314 with an empty list, because that
    // hint goes out before a record is looked for; likewise a changed dial-up entry gives 326 and
    // keeps nothing.
    const Row rows[] = {
        {"user added", {}, user7, {100, 365}, {{kUsers, 1}}},
        {"user changed", {user7}, Object(100, "CUser", 7), {100, 366}, {{kUsers, 1}}},
        {"user deleted", {user7}, Removal(101, 7, "CUser"), {100, 367}, {{kUsers, 0}}},
        {"change of a user not held", {user7}, Object(100, "CUser", 8), {100}, {{kUsers, 1}}},
        {"delete of a user not held", {user7}, Removal(101, 8, "CUser"), {100}, {{kUsers, 1}}},
        {"group added", {}, Object(104, "CUserGroup", 3), {100, 370}, {{kGroups, 1}}},
        {"group deleted",
         {Object(104, "CUserGroup", 3)},
         Removal(106, 3, "CUserGroup"),
         {100, 372},
         {{kGroups, 0}}},
        {"banned and not cached site in both lists",
         {},
         Object(26, "CSite", 5, Site(true, false, true)),
         {100, 310, 316},
         {{kBanned, 1}, {kDontCache, 1}, {kApproved, 0}, {kDontPrefetch, 0}}},
        {"approved site changed: hint before the update",
         {},
         Object(27, "CSite", 5, Site(false, true, false)),
         {100, 314},
         {{kApproved, 0}}},
        {"site of another kind changed",
         {},
         Object(27, "CSite", 5, Site(true, false, false)),
         {100},
         {{kApproved, 0}}},
        {"site deleted",
         {Object(26, "CSite", 5, Site(true, false, false))},
         Removal(28, 5, "CSite"),
         {100, 312},
         {{kBanned, 0}}},
        {"WWW proxy added", {}, Object(132, "CWWWProxy", 11), {100, 360}, {{kServers, 1}}},
        {"TCP mapping deleted",
         {Object(79, "CTCPMapProxy", 12)},
         Removal(81, 12, "CTCPMapProxy"),
         {100, 362},
         {{kServers, 0}}},
        {"proxy of a class the code does not name",
         {},
         Object(132, "CTCPMapProxy", 13),
         {100},
         {{kServers, 0}}},
        {"IP mask added",
         {},
         Object(39, "CIPMask", 4,
                [](CDVObject& r) {
                    auto& mask = static_cast<CIPMask&>(r);
                    mask.m_firstAddress = "10.0.0.1";
                    mask.m_secondAddress = "10.0.0.9";
                }),
         {100, 335},
         {{kIPRanges, 1}}},
        {"prefetch filter added", {}, Object(30, "CFilter", 4), {100, 320}, {{kPrefetch, 1}, {kStorage, 0}}},
        {"always-check filter added",
         {},
         Object(43, "CFilter", 4),
         {100, 340},
         {{kStorage, 1}, {kPrefetch, 0}}},
        {"filter site added", {}, Object(54, "CFilterSite", 4), {100, 345}, {{kSiteFilters, 1}}},
        {"client while nobody watches", {}, Object(7, "CClientConnection", 2), {100}, {{kCurrentUsers, 0}}},
        {"statistics", {}, Object(4, "CPerformance", 1), {100, 330}, {}},
        {"dial-up entry listed", {}, Object(22, "CDodEntry", 1), {100, 325}, {{kDialer, 1}}},
        {"dial-up entry changed", {}, Object(23, "CDodEntry", 1), {100, 326}, {{kDialer, 0}}},
        {"option value", {}, Text("6 1 + Port 80"), {100, 108}, {}},
        {"prefetch value", {}, Text("11 1 + Enabled 1"), {100, 104}, {}},
        {"cache value", {}, Text("19 1 + DiskSize 10"), {100, 106}, {}},
        {"dial value", {}, Text("21 1 + AutoDial 0"), {100, 107}, {}},
        {"login value", {}, Text("35 1 + UserID admin"), {100, 113}, {}},
        {"user-options value", {}, Text("114 1 + ForceLogin 0"), {100, 120}, {}},
        {"a code nobody takes", {}, Text("250 1 + x"), {100}, {}},
        {"an object code without its object", {}, Text("99"), {100}, {{kUsers, 0}}},
        {"an object header naming no class", {}, Text("99 7 + CNothing "), {100}, {{kUsers, 0}}},
        {"an image cut short", {}, user7.substr(0, user7.size() - 3), {100}, {{kUsers, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own connection, so records left by one row can't alter the counts of
        // the next. The document is shared, which keeps the hint recorder attached.
        CServerConnection connection(&m_document, CServerEntry{"127.0.0.1", 913, "", ""}, "", "1.0.0.1");
        // Without this call a banned site isn't kept in the banned list, as
        // BannedSitesWaitForTheSiteList shows, and the rows that expect one there would fail.
        connection.ClearSitesNotYetListed();
        for (const std::string& before : row.before)
            connection.DispatchReply(before);
        // Cleared after the preparing messages, so that deleting user 7 is compared with {100,
        // 367} alone and not with the 100 and 365 of its adding.
        m_hints.clear();
        connection.DispatchReply(row.message);
        EXPECT_EQ(m_hints, row.hints);
        for (const auto& [path, count] : row.records) {
            CDVMachineItem* item = connection.GetItem(path[0]);
            // The same walk as Item(), repeated because that helper looks only into the fixture's
            // own connection.
            for (size_t i = 1; i < path.size(); ++i)
                item = item->GetChild(path[i]);
            EXPECT_EQ(item->Records().size(), count) << item->Name();
        }
    }
}

TEST_F(Dispatch, ChangedRecordIsCopiedIntoTheKeptOne) {
    m_connection.DispatchReply(
        Object(99, "CUser", 7, [](CDVObject& r) { static_cast<CUser&>(r).m_userId = "ann"; }));
    // The address is kept for comparison: a change must write into this object and not replace it,
    // or pointers held elsewhere to the record would go stale.
    const CDVObject* kept = Item(kUsers).Records().at(0).get();
    const CUser* seen = nullptr;
    std::string seenUserId;
    // A second listener beside the fixture's. It copies the user ID while the signal is running,
    // since the record it is shown is a temporary; afterwards the pointer is used only as an
    // address.
    QObject::connect(&m_document, &CTrevalloDoc::updated, [&](int32_t hint, const CUpdateHint& data) {
        if (hint != HINT_USER_CHANGED) return;
        seen = static_cast<const CUser*>(data.record);
        seenUserId = seen->m_userId;
    });
    m_connection.DispatchReply(
        Object(100, "CUser", 7, [](CDVObject& r) { static_cast<CUser&>(r).m_userId = "bob"; }));
    ASSERT_EQ(Item(kUsers).Records().size(), 1u);
    // The record is the same object with new contents: "ann" has become "bob" under the unchanged
    // identity 7.
    EXPECT_EQ(Item(kUsers).Records()[0].get(), kept);
    EXPECT_EQ(static_cast<const CUser*>(kept)->m_userId, "bob");
    EXPECT_EQ(kept->GetId(), 7u);
    EXPECT_EQ(seenUserId, "bob");
    EXPECT_NE(seen, kept);  // the views saw a temporary record
}

// An added notice and then the list's answer naming the same record: one record, changed, and the
// views told of a change (a view adding a row on the added hint would show it twice).
TEST_F(Dispatch, AListAnswerNamingAnAddedRecordChangesIt) {
    // Runs Site's filler first and then overwrites the "example" it sets, so that the notice and
    // the answer differ in their names while the flags and the identity stay equal.
    auto named = [](bool banned, bool approved, const char* name) {
        return [=](CDVObject& record) {
            Site(banned, approved, false)(record);
            static_cast<CSite&>(record).m_name = name;
        };
    };
    struct Case {
        const char* what;
        std::string notice, answer;
        std::vector<size_t> list;
        std::vector<int32_t> hints;
    };
    // Each list of hints covers both messages: for the banned site the notice gives 100 and 310,
    // and the answer gives 100 and 311. A second 310 would mean that the answer was taken as a new
    // record.
    const Case cases[] = {
        {"banned site",
         Object(26, "CSite", 5, named(true, false, "notice")),
         Object(26, "CSite", 5, named(true, false, "answer")),
         kBanned,
         {100, 310, 100, 311}},
        {"approved site: its change hint goes first",
         Object(26, "CSite", 5, named(false, true, "notice")),
         Object(26, "CSite", 5, named(false, true, "answer")),
         kApproved,
         {100, 313, 100, 314}},
        {"user",
         Object(99, "CUser", 7, [](CDVObject& r) { static_cast<CUser&>(r).m_userId = "notice"; }),
         Object(99, "CUser", 7, [](CDVObject& r) { static_cast<CUser&>(r).m_userId = "answer"; }),
         kUsers,
         {100, 365, 100, 366}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CServerConnection connection(&m_document, CServerEntry{"127.0.0.1", 913, "", ""}, "", "1.0.0.1");
        connection.ClearSitesNotYetListed();
        CDVMachineItem* item = connection.GetItem(c.list[0]);
        for (size_t i = 1; i < c.list.size(); ++i)
            item = item->GetChild(c.list[i]);
        m_hints.clear();
        connection.DispatchReply(c.notice);
        ASSERT_EQ(item->Records().size(), 1u);
        // Holding the record by shared pointer keeps it alive through the second message, so a
        // replacement couldn't be built at the same address and pass the comparison below.
        std::shared_ptr<CDVObject> row = item->Records()[0];
        connection.DispatchReply(c.answer);
        EXPECT_EQ(m_hints, c.hints);
        ASSERT_EQ(item->Records().size(), 1u);
        EXPECT_EQ(item->Records()[0], row);
        auto* site = dynamic_cast<const CSite*>(row.get());
        // The cast gives null for the user case, and the user ID is then read in place of the
        // site's name.
        EXPECT_EQ(site ? site->m_name : static_cast<const CUser&>(*row).m_userId, "answer");
    }
}

TEST_F(Dispatch, WatchedListsTakeTheirRecordsUntilTheyStop) {
    auto& activity = static_cast<CDVActivity&>(Item(kActivity));
    auto& clients = static_cast<CDVCurrentUsers&>(Item(kCurrentUsers));
    // Refresh is what starts the watching. The table above shows that a client arriving without it
    // leaves the list empty.
    activity.Refresh();
    clients.Refresh();
    // The message is built with identity 99 while the request carries 42, which tells apart the
    // two numbers the list could file it under.
    m_connection.DispatchReply(
        Object(1, "CHttpHeader", 99, [](CDVObject& r) { static_cast<CHttpHeader&>(r).m_connectionId = 42; }));
    m_connection.DispatchReply(Object(7, "CClientConnection", 5));
    ASSERT_EQ(activity.Records().size(), 1u);
    EXPECT_EQ(activity.Records()[0]->GetId(), 42u);  // the request's own identifier names it
    EXPECT_EQ(clients.Records().size(), 1u);

    m_hints.clear();
    // This removal names no class and gives only the request's number. It matches because the
    // record was filed under 42; with 99 it would have stayed.
    m_connection.DispatchReply(Text("2 42"));
    m_connection.DispatchReply(Removal(8, 5, "CClientConnection"));
    EXPECT_EQ(m_hints, (std::vector<int32_t>{100, 201, 100, 102}));
    EXPECT_TRUE(activity.Records().empty());
    EXPECT_TRUE(clients.Records().empty());

    m_connection.DispatchReply(Object(7, "CClientConnection", 6));
    // Stopping empties the list at once, and later clients are no longer taken in. Client 7 still
    // raises hint 100, since that one goes out whether or not a list wants the message.
    clients.StopWatching();
    EXPECT_TRUE(clients.Records().empty());
    m_hints.clear();
    m_connection.DispatchReply(Object(7, "CClientConnection", 7));
    EXPECT_EQ(m_hints, std::vector<int32_t>{100});
    EXPECT_TRUE(clients.Records().empty());
}

TEST_F(Dispatch, BannedSitesWaitForTheSiteList) {
    // One site with both flags shows the difference between the lists: the approved list takes it
    // at once, while the banned list doesn't, as ClearSitesNotYetListed hasn't been called on this
    // connection.
    m_connection.DispatchReply(Object(26, "CSite", 5, Site(true, true, false)));
    EXPECT_TRUE(Item(kBanned).Records().empty());
    EXPECT_EQ(Item(kApproved).Records().size(), 1u);
}

TEST_F(Dispatch, ServersKeepAddressesAndDnsServers) {
    // Each message brings one address, and repeated ones add to the list in order of arrival. Code
    // 97 fills the DNS servers and leaves the host addresses alone.
    m_connection.DispatchReply(Text("78 1 + 10.0.0.1"));
    m_connection.DispatchReply(Text("78 1 + 192.168.1.1"));
    m_connection.DispatchReply(Text("97 1 + 10.0.0.53"));
    auto& servers = static_cast<CDVServers&>(Item(kServers));
    EXPECT_EQ(servers.HostAddresses(), (std::vector<std::string>{"10.0.0.1", "192.168.1.1"}));
    EXPECT_EQ(servers.DnsServers(), std::vector<std::string>{"10.0.0.53"});
}

TEST_F(Dispatch, SettingValuesAreSplit) {
    std::string first, rest;
    QObject::connect(&m_document, &CTrevalloDoc::updated, [&](int32_t hint, const CUpdateHint& data) {
        // The same message is also announced under hint 100, so other hints are passed over to
        // read the split text only where it is announced as an option.
        if (hint != HINT_CONFIG_OPTION) return;
        first = data.message->m_firstWord;
        rest = data.message->m_rest;
    });
    // The text is split at its first space only, so a value that itself contains spaces, here two
    // addresses, stays whole in the second part.
    m_connection.DispatchReply(Text("6 1 + AcceptIP 10.0.0.1 10.0.0.2"));
    EXPECT_EQ(first, "AcceptIP");
    EXPECT_EQ(rest, "10.0.0.1 10.0.0.2");
}

TEST_F(Dispatch, ConnectionCodesReachNoItem) {
    int activations = 0;
    std::vector<std::pair<QString, uint32_t>> boxes;
    QObject::connect(&m_connection, &CServerConnection::activateWindow, [&] { ++activations; });
    QObject::connect(&m_connection, &CServerConnection::engineMessage,
                     [&](const QString& text, uint32_t style) { boxes.emplace_back(text, style); });
    m_connection.DispatchReply(Text("49 0 +"));
    // The number in the identity's place becomes the box's style, 16 here, and the text after the
    // plus sign becomes its message.
    m_connection.DispatchReply(Text("58 16 + Disk full"));
    m_connection.DispatchReply(Text("58 16 + dropped while the first box is open"));
    m_connection.DispatchReply(Text("66 1234567 +"));
    m_connection.DispatchReply(Text("58"));  // short: parsed inside the payload
    EXPECT_EQ(activations, 1);
    // Three messages of code 58 gave one box: the second came while the first was unanswered and
    // is lost rather than queued, and the short one gave none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Disk full");
    EXPECT_EQ(boxes[0].second, 16u);
    EXPECT_EQ(m_connection.AdDatabaseDate(), 1234567);
    // Not even hint 100 is raised, so these codes are taken by the connection before the document
    // hears of them.
    EXPECT_TRUE(m_hints.empty());

    // Until this call the connection takes the box to be open and drops further ones, so whoever
    // shows the box has to report its closing.
    m_connection.EngineMessageClosed();
    m_connection.DispatchReply(Text("58 48 + next"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, "next");
}
