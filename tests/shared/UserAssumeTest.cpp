/*
 * Tests an entry that ties a machine, or a range of addresses, to a daily time window and a set of
 * weekdays. The small helpers build local times and windows; the tests then check the stored
 * image, which addresses the entry claims and which moments it covers. The two questions are asked
 * separately, ClaimsMachine knowing nothing of the time and CoversTime nothing of the address.
 */
#include "shared/records/UserAssume.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

// The date is the one new entries carry. It plays no part in the window, which the tests below ask
// about moments in 2024.
CTime At(int hour, int minute) {
    return CTime(2000, 1, 1, hour, minute, 0);
}

CUserAssume Window(int startHour, int startMinute, int endHour, int endMinute) {
    CUserAssume entry;
    entry.m_start = At(startHour, startMinute);
    entry.m_end = At(endHour, endMinute);
    return entry;
}

// 2024-03-05 was a Tuesday.
CTime Tuesday(int hour, int minute, int second) {
    return CTime(2024, 3, 5, hour, minute, second);
}
CTime Wednesday(int hour, int minute, int second) {
    return CTime(2024, 3, 6, hour, minute, second);
}

}  // namespace

TEST(UserAssume, NewEntriesCoverEveryDayFromMidnight) {
    CUserAssume entry;
    EXPECT_EQ(entry.m_start, CTime(2000, 1, 1, 0, 0, 0));
    EXPECT_EQ(entry.m_end, entry.m_start);
    for (int32_t day : entry.m_weekdays)
        EXPECT_EQ(day, 1);
}

TEST(UserAssume, ImageRoundTripsAndSchemaOneLacksTheLastAddress) {
    // Has to precede the window, whose times are turned into seconds when they are built. At UTC
    // the 22:00 start is 946764000 (e0 78 6e 38), and the 06:00 end lies earlier on the same date.
    ScopedTimeZone zone("UTC0");  // the times are local ones, stored as seconds since 1970
    CUserAssume entry = Window(22, 0, 6, 0);
    entry.SetId(7);
    entry.m_machine = "10.0.0.1";
    entry.m_lastAddress = "10.0.0.9";
    // A single cleared day shows where each weekday sits in the image: the fourth of the seven
    // values is 0.
    entry.m_weekdays[3] = 0;

    EXPECT_TRUE(ImageIs(ImageOf(entry),
                        "01 00 00 00 07 00 00 00 02 00 00 00 08 31 30 2e "
                        "30 2e 30 2e 31 e0 78 6e 38 e0 97 6d 38 01 00 00 "
                        "00 01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 "
                        "00 01 00 00 00 01 00 00 00 08 31 30 2e 30 2e 30 "
                        "2e 39 "));

    CUserAssume loaded;
    ASSERT_TRUE(LoadImage(loaded, ImageOf(entry)));
    EXPECT_EQ(ImageOf(loaded).substr(8), ImageOf(entry).substr(8));  // all but the identity

    // Schema 1 ends after the seven weekdays. The words in front are the base schema, the identity
    // and the entry's own schema.
    ImageWriter schema1;
    schema1 << uint32_t{1} << uint32_t{7} << uint32_t{1} << std::string_view("host") << At(8, 0) << At(9, 0);
    for (int i = 0; i < 7; ++i)
        schema1 << int32_t{i % 2};
    CUserAssume old;
    ASSERT_TRUE(LoadImage(old, schema1.Bytes()));
    EXPECT_EQ(old.m_machine, "host");
    EXPECT_EQ(old.m_end, At(9, 0));
    EXPECT_EQ(old.m_weekdays[1], 1);
    EXPECT_EQ(old.m_lastAddress, "");
}

TEST(UserAssume, ClaimsByExactTextLeaseNameOrUnsignedRange) {
    struct Case {
        const char* machine;
        const char* last;
        const char* address;
        const char* lease;
        bool claims;
    } cases[] = {
        {"10.0.0.5", "", "10.0.0.5", "", true},
        {"10.0.0.5", "", "10.0.0.6", "", false},
        {"PC-Alice", "", "10.0.0.6", "pc-alice", true},  // lease name, any case
        {"PC-Alice", "", "10.0.0.6", "", false},
        {"PC-Alice", "", "PC-Alice", "", true},
        {"pc-alice", "", "PC-ALICE", "", false},  // the address text compares exactly
        {"10.0.0.1", "10.0.0.9", "10.0.0.9", "", true},
        {"10.0.0.1", "10.0.0.9", "10.0.0.1", "", true},
        {"10.0.0.1", "10.0.0.9", "10.0.0.10", "", false},
        {"10.0.0.1", "10.0.0.9", "10.0.0.0", "", false},
        {"127.0.0.1", "200.0.0.1", "150.0.0.1", "", true},  // above 2^31: unsigned
        {"10.0.0.1", "gateway", "10.0.0.5", "", false},     // a range needs two addresses
        {"10.0.0.1", "gateway", "10.0.0.1", "", true},
        {"10.0.0.9", "10.0.0.1", "10.0.0.5", "", false},  // reversed range holds nothing
    };
    for (const Case& c : cases) {
        CUserAssume entry;
        entry.m_machine = c.machine;
        entry.m_lastAddress = c.last;
        EXPECT_EQ(entry.ClaimsMachine(c.address, c.lease), c.claims)
            << c.machine << "-" << c.last << " for " << c.address << " lease " << c.lease;
    }
}

TEST(UserAssume, WindowsCountWholeMinutesAndMayCrossMidnight) {
    struct Case {
        CUserAssume entry;
        CTime now;
        bool covered;
    } cases[] = {
        {Window(8, 0, 8, 0), Tuesday(3, 0, 0), true},  // same hour and minute: the whole day
        {Window(9, 0, 17, 0), Tuesday(8, 59, 59), false},  {Window(9, 0, 17, 0), Tuesday(9, 0, 0), true},
        {Window(9, 0, 17, 0), Tuesday(17, 0, 59), true},   {Window(9, 0, 17, 0), Tuesday(17, 1, 0), false},
        {Window(22, 0, 6, 0), Tuesday(21, 59, 59), false}, {Window(22, 0, 6, 0), Tuesday(22, 0, 0), true},
        {Window(22, 0, 6, 0), Tuesday(23, 59, 59), true},  {Window(22, 0, 6, 0), Tuesday(0, 0, 0), true},
        {Window(22, 0, 6, 0), Tuesday(6, 0, 59), true},    {Window(22, 0, 6, 0), Tuesday(6, 1, 0), false},
        {Window(22, 0, 6, 0), Tuesday(12, 0, 0), false},
    };
    // Seconds are dropped and the end minute still counts: 17:00:59 is minute 1020 and inside 540
    // to 1020, while 17:01 is 1021 and outside. When the start is later than the end, as in 1320
    // to 360, a moment is covered from the start on or up to the end, so noon (720) is not.
    for (const Case& c : cases)
        EXPECT_EQ(c.entry.CoversTime(c.now), c.covered) << c.now.Format("%H:%M:%S");
}

TEST(UserAssume, OnlyTheWeekdayOfTheMomentCounts) {
    CUserAssume entry = Window(22, 0, 6, 0);
    for (int32_t& day : entry.m_weekdays)
        day = 0;
    // Days count from Sunday as 0. The flag is looked up for the day of the moment itself, not for
    // the day the window opened, so 01:00 on Tuesday is covered although that night began on
    // Monday.
    entry.m_weekdays[2] = 1;  // Tuesday only
    EXPECT_TRUE(entry.CoversTime(Tuesday(1, 0, 0)));
    EXPECT_TRUE(entry.CoversTime(Tuesday(23, 0, 0)));
    EXPECT_FALSE(entry.CoversTime(Wednesday(1, 0, 0)));  // Tuesday's night belongs to Wednesday now
    // Equal start and end mean the whole day, but the weekday flag still has to allow it.
    CUserAssume wholeDay = Window(0, 0, 0, 0);
    wholeDay.m_weekdays[3] = 0;
    EXPECT_FALSE(wholeDay.CoversTime(Wednesday(12, 0, 0)));
}
