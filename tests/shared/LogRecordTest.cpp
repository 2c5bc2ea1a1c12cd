/*
 * Checks how CLogRecord::Parse splits one tab-separated log line into time, client, user, number,
 * event and further fields. Each case parses into a fresh record, so nothing carries over from the
 * line before. Short, empty and malformed lines are among the cases, and the time is checked under
 * several zones because it is read as local time.
 */
#include "shared/records/LogRecord.h"

#include <gtest/gtest.h>

#include "shared/records/LogEvent.h"
#include "tests/shared/ScopedTimeZone.h"

TEST(LogRecord, YearsAreWidenedThenKeptWithin1998And2030) {
    // Two-digit years are widened first and limited afterwards: 99 becomes 1999 and 29 becomes
    // 2029, while 50 becomes 1950 and is then raised to 1998. Four-digit years are just limited,
    // so 2045 ends as 2030.
    struct Case {
        const char* date;
        int year;
    } cases[] = {
        {"03/04/99", 1999},   {"03/04/05", 2005}, {"03/04/2045", 2030}, {"03/04/1995", 1998},
        {"03/04/2012", 2012}, {"03/04/29", 2029}, {"03/04/50", 1998},
    };
    for (const Case& c : cases) {
        CLogRecord record;
        record.Parse(std::string(c.date) + "\t13:14:15\t10.0.0.1\tbob\t7\tRequest\tdetail");
        EXPECT_EQ(record.m_time.GetYear(), c.year) << c.date;
        EXPECT_EQ(record.m_time.GetMonth(), 3) << c.date;
        EXPECT_EQ(record.m_time.GetDay(), 4) << c.date;
        EXPECT_EQ(record.m_time.GetHour(), 13) << c.date;
        EXPECT_EQ(record.m_time.GetSecond(), 15) << c.date;
    }
}

TEST(LogRecord, FieldsEventCodesAndFurtherFields) {
    // Event names match in any case and an unknown one gives 0. Empty further fields are dropped,
    // so the 4 after a gap moves up to index 2, and at most ten are kept: of twelve, 11 and 12 are
    // lost. The number is signed, so 4294967295 reads as -1, and N/A reads as 0.
    struct Case {
        const char* line;
        const char* client;
        const char* user;
        int32_t number;
        uint32_t event;
        std::vector<std::string> fields;
    } cases[] = {
        {"01/02/2024\t00:00:01\t10.0.0.1\tbob\t42\tRequest\thttp://x/",
         "10.0.0.1",
         "bob",
         42,
         kLogRequest,
         {"http://x/"}},
        {"01/02/2024\t00:00:01\tN/A\tN/A\tN/A\trequest\t", "N/A", "N/A", 0, kLogRequest, {}},
        {"01/02/2024\t00:00:01\ta\tb\t1\tBYPASS BANNED SITE\tx", "a", "b", 1, kLogBypassBannedSite, {"x"}},
        {"01/02/2024\t00:00:01\ta\tb\t1\tNo Such Event\tx", "a", "b", 1, 0, {"x"}},
        {"01/02/2024\t00:00:01\ta\tb\t3\tTraffic\t1\t2\t\t4\t5",
         "a",
         "b",
         3,
         kLogTraffic,
         {"1", "2", "4", "5"}},
        {"01/02/2024\t00:00:01\ta", "a", "", 0, 0, {}},
        {"", "", "", 0, 0, {}},
        {"d\tt\tc\tu\t4294967295\tLogin\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12",
         "c",
         "u",
         -1,
         kLogLogin,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const Case& c : cases) {
        CLogRecord record;
        record.Parse(c.line);
        EXPECT_EQ(record.m_client, c.client) << c.line;
        EXPECT_EQ(record.m_user, c.user) << c.line;
        EXPECT_EQ(record.m_number, c.number) << c.line;
        EXPECT_EQ(record.m_event, c.event) << c.line;
        EXPECT_EQ(record.m_fields, c.fields) << c.line;
        // One past the last field and a negative index both give an empty text, so callers need
        // not check the count first.
        EXPECT_EQ(record.GetField(static_cast<int>(c.fields.size())), "") << c.line;
        EXPECT_EQ(record.GetField(-1), "") << c.line;
    }
}

// Times are local: on days when the clocks change, and after the zone itself changed.
TEST(LogRecord, TimesAreLocalAcrossClockChangesAndZones) {
    // In Berlin the clock skips from 02:00 to 03:00 on 28 March 2027, and 02:30 on 31 October
    // occurs twice. An hour of 25 and a minute of 61 must come out as CTime's own constructor has
    // them.
    struct Case {
        const char* stamp;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"03/27/2027\t23:59:59", 2027, 3, 27, 23, 59, 59}, {"03/28/2027\t01:59:59", 2027, 3, 28, 1, 59, 59},
        {"03/28/2027\t03:00:00", 2027, 3, 28, 3, 0, 0},    {"03/28/2027\t23:00:00", 2027, 3, 28, 23, 0, 0},
        {"10/31/2027\t02:30:00", 2027, 10, 31, 2, 30, 0},  {"10/31/2027\t12:00:00", 2027, 10, 31, 12, 0, 0},
        {"11/01/2027\t00:00:00", 2027, 11, 1, 0, 0, 0},    {"02/29/2028\t25:61:00", 2028, 2, 29, 25, 61, 0},
    };
    for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC0"}) {
        // The zone changes within one process, so an offset remembered from the zone before would
        // show up as a mismatch.
        ScopedTimeZone tz(zone);
        for (const Case& c : cases) {
            CLogRecord record;
            record.Parse(std::string(c.stamp) + "\tc\tu\t1\tRequest\tx");
            EXPECT_EQ(record.m_time, CTime(c.y, c.mo, c.d, c.h, c.mi, c.s)) << zone << " " << c.stamp;
        }
    }
}
