/*
 * Checks user records: their defaults, stored image, copies, assumed entries and group list. Fill
 * gives a user recognisable values, and UserImage builds the bytes that each schema from 1 to 5
 * would hold for that same user, so the saving and loading tests share one expectation. The
 * remaining tests work on small users of their own, with a table of cases for the group edits. A
 * change to Fill has to be matched in UserImage, which spells out most of the values again.
 */
#include "shared/records/User.h"

#include <gtest/gtest.h>

#include <functional>

#include "shared/records/PasswordScrambler.h"
#include "tests/shared/RecordImage.h"

namespace {

constexpr uint32_t kUserId = 0x0A0B0C0D;
constexpr uint32_t kItemIds = 100;
constexpr uint32_t kAssumeId = 200;
// Zero where older schemas lack the switch, so a reader that invents it shows.
constexpr int32_t kSwitches[CUser::kAuditSwitches] = {1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1};

void Fill(CUser& user) {
    user.SetId(kUserId);
    user.m_userId = "alice";
    user.m_password = "s3cret Pass";
    user.m_fullName = "Alice Liddell";
    user.m_description = "desk 4";
    user.m_enabled = 1;
    user.m_mayChangePassword = 0;
    user.m_mustChangePassword = 1;
    user.m_groups = {"staff", "web"};
    for (int i = 0; i < CUser::kAccountingItems; ++i) {
        CUserAccountingItem& item = user.m_accounting[i];
        item.SetId(kItemIds + i);
        // Both halves of the 64-bit amount are set: item 2 gets 3 in the high word and 2000 in the
        // low one, so a lost or swapped half shows.
        item.m_amount = (static_cast<uint64_t>(i + 1) << 32) + 1000 * i;
        // Multiples of a quarter are exact in binary, so the rates can be compared with plain
        // equality after loading.
        item.m_rate = 0.25 * i;
        item.m_scale = 1.0 / (i + 1);
    }
    user.m_audit = 1;
    for (int i = 0; i < CUser::kAuditSwitches; ++i)
        user.m_auditSwitches[i] = kSwitches[i];
    auto entry = std::make_unique<CUserAssume>();
    // Nested records carry ids in the image too, so they need fixed ones for the bytes to be
    // predictable.
    entry->SetId(kAssumeId);
    entry->m_machine = "10.0.0.5";
    user.m_assumes.push_back(std::move(entry));
}

// The image of Fill's user as a writer of `schema` lays it out.
std::string UserImage(uint32_t schema) {
    // The sample supplies the nested records; the user's own fields are written out below, so the
    // expected bytes do not come from the code that saves a user.
    CUser sample;
    Fill(sample);
    ImageWriter w;
    w << uint32_t{1} << kUserId << schema;
    // Schema 1 holds the id and password as plain text, later ones hold both scrambled, and the
    // reader has to choose by the schema number.
    if (schema >= 2) {
        w << ScramblePassword("Copperfield Gates", "alice")
          << ScramblePassword("Copperfield Gates", "s3cret Pass");
    } else {
        w << std::string_view("alice") << std::string_view("s3cret Pass");
    }
    w << std::string_view("Alice Liddell") << std::string_view("desk 4") << int32_t{1} << int32_t{0}
      << int32_t{1};
    w.Archive().WriteStringArray({"staff", "web"});
    // The items have no count in front because their number is fixed. Each has its own header of
    // 1, id and schema 1, and its amount is split with the high word first.
    for (const CUserAccountingItem& item : sample.m_accounting)
        w << uint32_t{1} << item.GetId() << uint32_t{1} << static_cast<uint32_t>(item.m_amount >> 32)
          << static_cast<uint32_t>(item.m_amount) << item.m_rate << item.m_scale;
    w << int32_t{1};
    for (int i = 0; i < CUser::kAuditSwitches; ++i) {
        // Schema 5 holds every switch, schema 4 lacks the server-connect one, and schemas 1 to 3
        // lack both. A missing switch leaves no gap, so the later ones move up.
        if (i == CUser::kAuditServerConnect && schema < 5) continue;
        if (i == CUser::kAuditBannedAccess && schema < 4) continue;
        w << kSwitches[i];
    }
    // Below schema 3 the image ends with the switches.
    if (schema >= 3) {
        w.Archive().WriteCount(1);
        w.Archive().WriteObject(sample.m_assumes[0].get());
    }
    return w.Bytes();
}

}  // namespace

TEST(User, NewUsersShowBytesInKilobytesAndAuditEveryEventOnceSwitchedOn) {
    CUser user;
    // The default scale depends on an item's position: those before kSecondsOnline start at
    // 1/1024, the rest at 1. Moving an item across that index changes its default.
    for (int i = 0; i < CUser::kAccountingItems; ++i)
        EXPECT_EQ(user.m_accounting[i].m_scale, i < CUser::kSecondsOnline ? 1.0 / 1024 : 1.0) << i;
    EXPECT_EQ(user.m_audit, 0);
    for (int32_t on : user.m_auditSwitches)
        EXPECT_EQ(on, 1);
    EXPECT_EQ(user.m_enabled, 1);
    EXPECT_EQ(user.m_mayChangePassword, 1);
    EXPECT_EQ(user.m_mustChangePassword, 0);
}

TEST(User, ImageIsTheSchemaFiveLayoutWithScrambledIdAndPassword) {
    CUser user;
    Fill(user);
    EXPECT_EQ(ImageOf(user), UserImage(5));
    // The search is case-sensitive, so the full name, stored readably as Alice Liddell, does not
    // trip it; only an unscrambled id would.
    EXPECT_EQ(ImageOf(user).find("alice"), std::string::npos);
}

TEST(User, EveryOlderSchemaLoadsWithDefaultsForWhatItLacks) {
    for (uint32_t schema = 1; schema <= 5; ++schema) {
        SCOPED_TRACE(schema);
        CUser user;
        ASSERT_TRUE(LoadImage(user, UserImage(schema)));
        EXPECT_NE(user.GetId(), kUserId);  // a loaded record takes its own identity
        EXPECT_EQ(user.m_userId, "alice");
        EXPECT_EQ(user.m_password, "s3cret Pass");
        EXPECT_EQ(user.m_fullName, "Alice Liddell");
        EXPECT_EQ(user.m_description, "desk 4");
        EXPECT_EQ(user.m_mayChangePassword, 0);
        EXPECT_EQ(user.m_mustChangePassword, 1);
        EXPECT_EQ(user.m_groups, (std::vector<std::string>{"staff", "web"}));
        for (int i = 0; i < CUser::kAccountingItems; ++i) {
            EXPECT_EQ(user.m_accounting[i].m_amount, (static_cast<uint64_t>(i + 1) << 32) + 1000 * i);
            EXPECT_EQ(user.m_accounting[i].m_rate, 0.25 * i);
            EXPECT_EQ(user.m_accounting[i].m_scale, 1.0 / (i + 1));
        }
        EXPECT_EQ(user.m_audit, 1);
        for (int i = 0; i < CUser::kAuditSwitches; ++i) {
            // At schema 4 the server-connect switch is absent and must come out as the default 1,
            // while the banned-access switch is present and must come out as the stored 0.
            bool present = (i != CUser::kAuditServerConnect || schema >= 5) &&
                           (i != CUser::kAuditBannedAccess || schema >= 4);
            EXPECT_EQ(user.m_auditSwitches[i], present ? kSwitches[i] : 1) << "switch " << i;
        }
        // This must be an ASSERT, because the entry is accessed by index below.
        ASSERT_EQ(user.m_assumes.size(), schema >= 3 ? 1u : 0u);
        if (schema >= 3) {
            EXPECT_EQ(user.m_assumes[0]->m_machine, "10.0.0.5");
        }
    }
}

TEST(User, ACopyCarriesEveryField) {
    CUser user;
    Fill(user);
    CUser copy(user);
    // A copy keeps the user's id, unlike a record that is loaded.
    EXPECT_EQ(copy.GetId(), kUserId);
    // The nested records keep their own identities; everything else matches the source's image.
    for (int i = 0; i < CUser::kAccountingItems; ++i)
        copy.m_accounting[i].SetId(kItemIds + i);
    // The ids are part of the image, so they must be levelled before the comparison. The checked
    // at() throws if the entry was not copied.
    copy.m_assumes.at(0)->SetId(kAssumeId);
    // Comparing images covers all the stored fields at once, including any added to the image
    // later.
    EXPECT_EQ(ImageOf(copy), ImageOf(user));
}

TEST(User, IsAssumedOnlyWhileEnabledAndAnEntryClaimsTheMachineNow) {
    CUser user;
    auto entry = std::make_unique<CUserAssume>();
    entry->m_machine = "10.0.0.5";
    user.m_assumes.push_back(std::move(entry));
    // One moment serves all the calls, so the differing answers can only come from the machine and
    // the enabled flag.
    CTime now = CTime::GetCurrentTime();
    EXPECT_TRUE(user.IsAssumedFor("10.0.0.5", "", now));
    EXPECT_FALSE(user.IsAssumedFor("10.0.0.6", "", now));
    user.m_enabled = 0;
    EXPECT_FALSE(user.IsAssumedFor("10.0.0.5", "", now));
}

TEST(User, AssumedEntriesAreOwnedCopies) {
    CUser user;
    CUserAssume entry;
    entry.m_machine = "10.0.0.5";
    CUserAssume& first = user.AddAssume(entry);
    // Changing the caller's entry after the first call shows that a copy was stored: the first
    // stays at its machine while the second takes desk.
    entry.m_machine = "desk";
    CUserAssume& second = user.AddAssume(entry);
    EXPECT_NE(&first, &entry);
    EXPECT_EQ(user.GetAssumeCount(), 2u);
    EXPECT_EQ(&user.GetAssume(1), &second);
    // The reference is still good after the second addition because the list holds pointers;
    // growing it moves the pointers, not the entries.
    EXPECT_EQ(first.m_machine, "10.0.0.5");

    // An entry that is not the user's own, even an equal one, is not found: the count comes back.
    EXPECT_EQ(user.RemoveAssume(&entry), 2u);
    EXPECT_EQ(user.RemoveAssume(nullptr), 2u);
    // A hit returns the index the entry had, here 0, and a miss returns the current count. With
    // one entry left, the next miss therefore gives 1.
    EXPECT_EQ(user.RemoveAssume(&first), 0u);
    ASSERT_EQ(user.GetAssumeCount(), 1u);
    EXPECT_EQ(user.GetAssume(0).m_machine, "desk");
    EXPECT_EQ(user.RemoveAssume(&first), 1u);  // gone already

    user.RemoveAssume(size_t{5});  // past the end: nothing
    EXPECT_EQ(user.GetAssumeCount(), 1u);
    // The explicit size_t picks removal by index; a bare 0 would also convert to a null pointer
    // and make the call ambiguous.
    user.RemoveAssume(size_t{0});
    EXPECT_EQ(user.GetAssumeCount(), 0u);
}

namespace {

using Names = std::vector<std::string>;

// One row of the table: change runs on a user whose groups are before, must return changed, and
// must leave after.
struct GroupListCase {
    const char* what;
    Names before;
    std::function<bool(CUser&)> change;
    Names after;
    bool changed;
};

}  // namespace

TEST(User, GroupListEditsTakeEveryExactEntry) {
    const Names members{"ann", "bob"};
    const std::vector<GroupListCase> cases{
        {"rename, twice listed",
         {"staff", "web", "staff"},
         [](CUser& u) { return u.RenameGroup("staff", "crew"); },
         {"crew", "web", "crew"},
         true},
        {"rename, other case",
         {"Staff"},
         [](CUser& u) { return u.RenameGroup("staff", "crew"); },
         {"Staff"},
         false},
        {"rename, not listed",
         {"web"},
         [](CUser& u) { return u.RenameGroup("staff", "crew"); },
         {"web"},
         false},
        {"member, joins",
         {"web"},
         [&](CUser& u) { return u.UpdateGroupMembership(members, "staff"); },
         {"web", "staff"},
         true},
        {"member, already in",
         {"staff"},
         [&](CUser& u) { return u.UpdateGroupMembership(members, "staff"); },
         {"staff"},
         false},
        {"member, other case of the group stays",
         {"Staff"},
         [&](CUser& u) { return u.UpdateGroupMembership(members, "staff"); },
         {"Staff", "staff"},
         true},
        {"not member, leaves every entry",
         {"staff", "web", "staff"},
         [](CUser& u) {
             // ANN differs from the user's id in case, so she is not among the members and both
             // staff entries go.
             return u.UpdateGroupMembership({"ANN", "bobby"}, "staff");
         },
         {"web"},
         true},
        {"not member, not listed",
         {"web"},
         [](CUser& u) { return u.UpdateGroupMembership({}, "staff"); },
         {"web"},
         false},
        {"remove, every entry",
         {"staff", "web", "staff", "Staff"},
         [](CUser& u) {
             u.RemoveGroup("staff");
             return true;
         },
         {"web", "Staff"},
         true},
    };
    for (const GroupListCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUser user;
        // UpdateGroupMembership searches the member list for this id, which is why ann in members
        // makes the user join.
        user.m_userId = "ann";
        user.m_groups = c.before;
        EXPECT_EQ(c.change(user), c.changed);
        EXPECT_EQ(user.m_groups, c.after);
    }
}
