/*
 * Checks the rules behind the user, group and assume-by-address dialogs: sheet captions, input
 * checks, and the rows and order of the assume list. The check functions return 0 for good input
 * and otherwise the number of the message to show. Duplicate checks take the list, the edited
 * record and whether it is new, since an edited record must not clash with its own row. Time texts
 * depend on the locale passed in and on the time zone, which the tests concerned fix before they
 * build any times.
 */
#include "admin/core/UserRules.h"

#include <gtest/gtest.h>

#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/UserGroup.h"
#include "tests/shared/ScopedTimeZone.h"

// The current caption is cut at its first " - " before the new name goes on, so repeated updates
// do not pile up: "User Properties - old - older" falls back to "User Properties". A " - " inside
// the new name is kept. The ID goes in brackets after a name and stands alone without one.
TEST(UserRules, SheetCaption) {
    struct Case {
        const char* current;
        const char* name;
        const char* id;
        const char* caption;
    } cases[] = {
        {"User Properties", "", "", "User Properties"},
        {"User Properties", "Ann", "ann1", "User Properties - Ann (ann1)"},
        {"User Properties - Ann (ann1)", "Ann", "", "User Properties - Ann"},
        {"User Properties - Ann", "", "ann1", "User Properties - ann1"},
        {"User Properties - old - older", "", "", "User Properties"},
        {"User Properties", "Smith - Jones", "sj", "User Properties - Smith - Jones (sj)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(users::SheetCaption(c.current, c.name, c.id), c.caption) << c.current << "|" << c.name;
}

TEST(UserRules, UserInfo) {
    EXPECT_EQ(users::CheckUserInfo("", "a", "a"), 307);
    EXPECT_EQ(users::CheckUserInfo("", "a", "b"), 307);  // the ID first
    // Passwords are compared exactly, so a difference in case or a trailing space counts. Two
    // empty ones agree and are allowed.
    EXPECT_EQ(users::CheckUserInfo("ann", "Secret", "secret"), 308);
    EXPECT_EQ(users::CheckUserInfo("ann", "pw", "pw "), 308);
    EXPECT_EQ(users::CheckUserInfo("ann", "", ""), 0);
    EXPECT_EQ(users::CheckUserInfo("ann", "pw", "pw"), 0);
}

namespace {

std::unique_ptr<CUser> User(const char* id) {
    auto user = std::make_unique<CUser>();
    user->m_userId = id;
    return user;
}

std::unique_ptr<CUserGroup> Group(const char* name) {
    auto group = std::make_unique<CUserGroup>();
    group->m_name = name;
    return group;
}

}  // namespace

// A new ID is compared without case, accented letters included, so "ÉMILE" clashes with "Émile".
// An edited ID clashes only on the same spelling: "bob" is refused, but "émile" and "ANN" pass. A
// mere beginning such as "bo" is no match.
TEST(UserRules, DuplicateUserIds) {
    users::Records list;
    list.push_back(User("bob"));
    list.push_back(User("Ann"));
    list.push_back(User("ann"));
    list.push_back(User("Émile"));
    struct Case {
        const char* id;
        bool isNew;
        int message;
    } cases[] = {
        {"Bob", true, 309}, {"bob", true, 309},  {"ÉMILE", true, 309}, {"cy", true, 0},     {"bo", true, 0},
        {"ANN", false, 0},  {"bob", false, 309}, {"Ann", false, 0},    {"émile", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.isNew ? " new" : " edited"));
        // An edit works on a copy of the second row (Ann): its own ID does not count against it.
        CUser user;
        // The copy has to come before the ID is set; the other way round it would put "Ann" back
        // over the ID under test.
        if (!c.isNew) user.CopyFrom(*list[1]);
        user.m_userId = c.id;
        EXPECT_EQ(users::CheckUserId(list, user, c.isNew), c.message);
    }
}

// Unlike a new user ID, a new group name may differ from a listed one by case alone: "Staff"
// passes beside "staff". An edited group may keep its own name "web" but not take "staff".
TEST(UserRules, DuplicateGroupNamesAreExact) {
    users::Records list;
    list.push_back(Group("staff"));
    list.push_back(Group("web"));
    CUserGroup edited;
    edited.CopyFrom(*list[1]);
    struct Case {
        const char* name;
        bool isNew;
        int message;
    } cases[] = {
        {"staff", true, 310}, {"Staff", true, 0},    {"web", true, 310},
        {"web", false, 0},    {"staff", false, 310}, {"WEB", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.isNew ? " new" : " edited"));
        CUserGroup group;
        if (!c.isNew) group.CopyFrom(edited);
        group.m_name = c.name;
        EXPECT_EQ(users::CheckGroupName(list, group, c.isNew), c.message);
    }
}

// An empty address gives 317 even when a range end is filled in. With a range end, both ends must
// be complete dotted addresses with parts up to 255, so a computer name cannot start a range. At
// least one weekday must be set, or the result is 318.
TEST(UserRules, AssumeChecks) {
    struct Case {
        const char* address;
        const char* through;
        bool anyDay;
        int message;
    } cases[] = {
        {"", "", true, 317},
        {"", "10.0.0.9", true, 317},
        {"desk-7", "", true, 0},  // a computer name
        {"10.0.0.1", "", true, 0},
        {"10.0.0.1", "10.0.0.9", true, 0},
        {"desk-7", "10.0.0.9", true, 237},
        {"10.0.0.1", "10.0.9", true, 237},
        {"10.0.0.1", "10.0.0.256", true, 237},
        {"10.0.0.1", "10.0.0.9.", true, 237},
        {"10.0.0.1", "10.0.0.9 x", true, 237},
        {"10.0.0.1", "10.0.0.9", false, 318},
        {"desk-7", "", false, 318},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "|" + c.through);
        CUserAssume entry;
        entry.m_machine = c.address;
        entry.m_lastAddress = c.through;
        // Cleared first, so the result does not hang on the weekdays a new entry starts with.
        for (int32_t& day : entry.m_weekdays)
            day = 0;
        entry.m_weekdays[6] = c.anyDay;  // Saturday alone is enough
        EXPECT_EQ(users::CheckAssume(entry), c.message);
    }
}

TEST(UserRules, AssumeRows) {
    // Comes before the table because the CTime values in it are built from local time. With the
    // zone fixed, the hours shown do not depend on the machine the test runs on.
    ScopedTimeZone zone("UTC0");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* address;
        const char* through;
        CTime start, end;
        // Storage starts with Sunday but the text starts with Monday, so {1, 0, 0, 0, 0, 0, 1}
        // reads "Sat, Sun". With no day set nothing follows the times.
        std::array<int32_t, 7> days;  // Sunday first
        const QLocale& locale;
        const char* addressText;
        // Equal start and end mean the whole day and read "Anytime". 8:00:00 to 8:00:01 is a real
        // span, though both ends print as 08:00.
        const char* timeText;
    } cases[] = {
        {"10.0.0.1",
         "",
         CTime(2000, 1, 1, 8, 0, 0),
         CTime(2000, 1, 1, 8, 0, 0),
         {0, 1, 0, 0, 0, 1, 0},
         english,
         "10.0.0.1",
         "Anytime Mon, Fri"},
        {"10.0.0.1",
         "10.0.0.9",
         CTime(2000, 1, 1, 8, 30, 0),
         CTime(2000, 1, 1, 17, 5, 0),
         {1, 0, 0, 0, 0, 0, 1},
         english,
         "10.0.0.1-10.0.0.9",
         "8:30 AM - 5:05 PM Sat, Sun"},
        {"desk",
         "",
         CTime(2000, 1, 1, 8, 30, 0),
         CTime(2000, 1, 1, 17, 5, 0),
         {0, 0, 1, 1, 0, 0, 0},
         german,
         "desk",
         "08:30 - 17:05 Di., Mi."},
        {"desk",
         "",
         CTime(2000, 1, 1, 8, 0, 0),
         CTime(2000, 1, 1, 8, 0, 1),
         {0, 0, 0, 0, 0, 0, 0},
         german,
         "desk",
         "08:00 - 08:00"},  // one second apart is not all day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeText);
        CUserAssume entry;
        entry.m_machine = c.address;
        entry.m_lastAddress = c.through;
        entry.m_start = c.start;
        entry.m_end = c.end;
        std::copy(c.days.begin(), c.days.end(), entry.m_weekdays);
        EXPECT_EQ(users::AssumeAddressText(entry), c.addressText);
        EXPECT_EQ(users::AssumeTimeText(entry, c.locale), QString::fromUtf8(c.timeText));
    }
}

// The format is derived from the locale's own, so the locales chosen differ in layout and clock.
// Looking for the minutes as well catches a cut that takes away too much.
TEST(UserRules, TimeFormatsLoseTheirSeconds) {
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Japanese)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QString format = users::TimeFormatWithoutSeconds(locale);
        EXPECT_FALSE(format.contains('s')) << format.toStdString();
        EXPECT_TRUE(format.contains('m')) << format.toStdString();
    }
}

TEST(UserRules, AssumeListOrder) {
    ScopedTimeZone zone("UTC0");
    // The date is the same throughout, so only the hours can decide. Equal hours make an all-day
    // entry, which the rows about addresses use to keep the time out of play.
    auto entry = [](const char* address, int startHour, int endHour) {
        CUserAssume e;
        e.m_machine = address;
        e.m_start = CTime(2000, 1, 1, startHour, 0, 0);
        e.m_end = CTime(2000, 1, 1, endHour, 0, 0);
        return e;
    };
    struct Case {
        CUserAssume a, b;
        int column;
        int sign;
    } cases[] = {
        {entry("10.0.0.9", 0, 0), entry("10.0.0.10", 0, 0), 0, -1},  // by bytes, not as text
        {entry("9.255.255.255", 0, 0), entry("10.0.0.0", 0, 0), 0, -1},
        {entry("255.0.0.1", 0, 0), entry("alpha", 0, 0), 0, -1},  // addresses before names
        {entry("Beta", 0, 0), entry("alpha", 0, 0), 0, 1},        // names without case
        {entry("desk", 0, 0), entry("DESK", 0, 0), 0, 0},
        {entry("10.0.0.1", 8, 9), entry("10.0.0.2", 7, 9), 0, -1},  // column 0 ignores the time
        {entry("10.0.0.2", 7, 9), entry("10.0.0.1", 8, 9), 1, -1},
        {entry("10.0.0.2", 8, 10), entry("10.0.0.1", 8, 9), 1, 1},    // then by the end
        {entry("10.0.0.2", 23, 23), entry("10.0.0.1", 0, 1), 1, -1},  // all day first
        {entry("10.0.0.2", 8, 9), entry("10.0.0.1", 8, 9), 1, 1},     // equal times: the address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.m_machine + " / " + c.b.m_machine + " by " + std::to_string(c.column));
        int result = users::CompareAssume(c.a, c.b, c.column);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        // The reversed call must give the opposite sign, or 0 again for a tie such as "desk" and
        // "DESK", so that sorting does not depend on the order of the arguments.
        int reverse = users::CompareAssume(c.b, c.a, c.column);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}
