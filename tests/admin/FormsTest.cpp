// The settings forms' rules without a display: the exchange's texts, the masks, the one save and the
// values written back as they came; the statistics shown; the date and time texts.
#include <gtest/gtest.h>

#include <QLocale>

#include "admin/core/MonitorItems.h"
#include "admin/core/PerformanceText.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DVMessage.h"
#include "shared/records/Performance.h"
#include "tests/admin/FakeEngine.h"
#include "tests/platform/TempRoot.h"
#include "ui/core/DateTimeText.h"
#include "ui/core/SettingsForm.h"

namespace {

// Runs settings forms and the statistics poll over a CServerConnection to a FakeEngine, then
// checks plain text conversions that need no connection. Outgoing traffic is judged by the frames
// the fake recorded. The fake never answers by itself, so a test plays the engine's side by
// handing messages straight to the object: Reply() builds one from a "name value" text and splits
// it, ready for a form's Take(). A form has to be requested and given its values before it can
// save, so those tests follow that order.
CDVMessage Reply(const std::string& text) {
    CDVMessage message;
    message.m_text = text;
    message.SplitText();
    return message;
}

// A connection logged in to the engine stand-in, with what it sends after the login.
class Exchange : public ::testing::Test {
  protected:
    // Opening the connection sends three frames without needing an answer. Waiting for them here
    // gives Sent() a fixed starting point, and the ASSERT keeps a test body from running when they
    // never arrive.
    void SetUp() override {
        m_connection.Open();
        ASSERT_TRUE(m_fake.WaitForFrames(3));
    }
    // Returns what was sent since the login, not since the previous call, so `count` is
    // cumulative: after two reads, four more frames are awaited with Sent(6). The wait is for at
    // least that many and the surplus is returned too, so comparing the whole list also catches
    // frames that should not be there.
    std::vector<std::string> Sent(size_t count) {
        EXPECT_TRUE(m_fake.WaitForFrames(3 + count));
        std::vector<std::string> texts = m_fake.Texts();
        return std::vector<std::string>(texts.begin() + 3, texts.end());
    }

    // The order of these members matters: m_connection takes the document's address and the fake's
    // port in its initializer, so both must be built before it, and it is destroyed before them.
    TempRoot m_root;
    FakeEngine m_fake;
    CTrevalloDoc m_document;
    CServerConnection m_connection{&m_document, CServerEntry{"127.0.0.1", m_fake.Port(), "", ""}, "",
                                   "1.0.0.1"};
};

// After the name come whether the value is a number, its lowest and highest accepted entry, and
// the factor between the shown and the stored value. PrecacheDepth gives only a name and is
// therefore a number without a range.
const std::vector<FormSetting> kPrefetch = {
    {"LoadTextOnly", true, 0, 1},
    {"PrecacheDepth"},
    {"MaxThreads", true, 1, 5},
    {"OkayToPrefetchAfter", true, 0, 60, 1000},
};

TEST_F(Exchange, ReadsWritesAndTheOneSave) {
    CSettingsForm cache(&m_connection, CFG_GET_CACHE_SETTING, 22, CFG_CACHE_SETTING_VALUE,
                        {{"DiskSize"}, {"Folder", false}});
    cache.Request();
    EXPECT_EQ(cache.Expected(), 3u);
    // The digit before the name gives the kind of value, 1 for a number and 0 for text. Writes put
    // the same digit before the value, so 11024 goes out as "111024".
    EXPECT_EQ(Sent(2), (std::vector<std::string>{"21 1DiskSize", "21 0Folder"}));
    // Nothing is written until every value came.
    EXPECT_EQ(cache.Take(Reply("DiskSize 1024")), 0);
    EXPECT_FALSE(cache.Save());
    // Take() gives -1 for a name that is not in this form, 0 while values are still missing and 1
    // once the last one has arrived.
    EXPECT_EQ(cache.Take(Reply("Elsewhere 1")), -1);
    EXPECT_EQ(cache.Take(Reply("Folder C:\\Program Files\\Cache\\")), 1);
    EXPECT_TRUE(cache.Complete());
    EXPECT_EQ(cache.Shown(1), "C:\\Program Files\\Cache\\");
    cache.SetField(0, "11024");
    EXPECT_TRUE(cache.Save());
    // The writes, then the values read back.
    EXPECT_EQ(Sent(6), (std::vector<std::string>{"21 1DiskSize", "21 0Folder", "22 DiskSize 111024",
                                                 "22 Folder 0C:\\Program Files\\Cache\\", "21 1DiskSize",
                                                 "21 0Folder"}));
}

TEST_F(Exchange, ConvertedValuesGoBackAsTheyCameAndRefusalsWriteNothing) {
    CSettingsForm form(&m_connection, CFG_GET_PREFETCH_SETTING, CFG_SET_PREFETCH_SETTING,
                       CFG_PREFETCH_SETTING_VALUE, kPrefetch);
    form.Request();
    for (const char* text : {"LoadTextOnly 0", "PrecacheDepth 2", "MaxThreads 4", "OkayToPrefetchAfter 5500"})
        form.Take(Reply(text));
    // 5500 divided by 1000 is shown as a whole 5. Writing back 5 * 1000 would lose 500 ms, which
    // is why an untouched field has to send the stored value.
    EXPECT_EQ(form.Shown(3), "5");
    // An untouched 5 is still 5,500 ms; one typed is seconds.
    ASSERT_TRUE(form.Save());
    form.SetField(3, "7");
    form.SetField(2, "3");
    ASSERT_TRUE(form.Save());
    // Four reads, and after each save its writes and their four reads back.
    std::vector<std::string> writes;
    // Each save sends four writes and four reads, so two saves after the first four reads make 20
    // frames. Only those starting with the write code "6 " are kept.
    for (const std::string& text : Sent(4 + 2 * 8))
        if (text.rfind("6 ", 0) == 0) writes.push_back(text);
    EXPECT_EQ(writes, (std::vector<std::string>{"6 LoadTextOnly 10", "6 PrecacheDepth 12", "6 MaxThreads 14",
                                                "6 OkayToPrefetchAfter 15500", "6 LoadTextOnly 10",
                                                "6 PrecacheDepth 12", "6 MaxThreads 13",
                                                "6 OkayToPrefetchAfter 17000"}));
    // Field 2 has a range and its message names the limits; field 1 has none and gets the shorter
    // message. The last row is a well-formed number too large for 32 bits.
    struct Refusal {
        size_t field;
        const char* typed;
        const char* message;
    } refusals[] = {
        {2, "6", "Please enter an integer between 1 and 5."},
        {2, "0", "Please enter an integer between 1 and 5."},
        {2, "", "Please enter an integer between 1 and 5."},
        {1, "two", "Please enter an integer."},
        {1, "3x", "Please enter an integer."},
        {1, "99999999999", "Please enter an integer."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.typed);
        form.SetField(r.field, r.typed);
        std::string refusal;
        EXPECT_FALSE(form.Save(&refusal));
        EXPECT_FALSE(form.Write(r.field, &refusal));
        EXPECT_EQ(refusal, r.message);
        // Puts an acceptable value back, since Save() checks the whole form and the next row could
        // otherwise be refused for this row's leftover.
        form.SetField(r.field, form.Shown(r.field));
    }
    // No message means accepted: spaces around the number are ignored, and a negative is fine
    // where no range is set.
    EXPECT_TRUE(form.Check(1, " -3 ") == std::nullopt);
    // Nothing was sent for the refused values.
    EXPECT_EQ(m_fake.Texts().size(), 3u + 4u + 2 * 8u);
}

// A poll returns true only when it sends a request. The five further polls are held back until a
// message with the statistics code arrives, so a slow engine does not collect a queue of requests.
TEST_F(Exchange, StatisticsOneRequestAtATime) {
    CDVPerformance performance(&m_connection);
    EXPECT_TRUE(performance.PollStatistics());
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_FALSE(performance.PollStatistics());
    EXPECT_EQ(Sent(1), std::vector<std::string>{"36"});
    CDVMessage answer;
    answer.m_code = CFG_STATISTICS;
    performance.OnMessage(answer);  // a snapshot that does not load still answers
    EXPECT_TRUE(performance.PollStatistics());
    EXPECT_EQ(Sent(2), (std::vector<std::string>{"36", "36"}));
}

TEST(PerformanceShown, ZeroAndPast4GiB) {
    // The expected texts use commas between thousands and a point for decimals, so the locale is
    // fixed here and the system's is restored at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // With every counter at zero the share must come out as 0.0% rather than divide by zero.
    CPerformance zero;
    PerformanceShown shown = ShowPerformance(zero);
    EXPECT_EQ(shown.progress, 0);
    EXPECT_EQ(shown.cacheShare, "0 of 0 bytes (0.0%)");
    EXPECT_EQ(shown.cacheSize, "0 MB (0 bytes)");

    CPerformance big;
    big.m_values = {};
    // The four counters add up to 3 + 2 + 1 + 1 = 7 GiB, more than 32 bits hold, so the sum needs
    // a wider type.
    big.m_values[0] = 0xC0000000u;  // 3 GiB from servers
    big.m_values[1] = 0x80000000u;  // 2 GiB from the cache
    big.m_values[2] = 0x40000000u;
    big.m_values[3] = 0x40000000u;
    big.m_values[CPerformance::kCacheSize] = 3u << 20;
    big.m_values[CPerformance::kCacheFreeMegabytes] = 12345;
    big.m_values[CPerformance::kFilteredFirst] = 7;
    shown = ShowPerformance(big);
    EXPECT_EQ(shown.cacheShare, "3,221,225,472 of 7,516,192,768 bytes (42.9%)");
    // Progress is in thousandths and cut off, while the percentage is rounded: 3/7 is 0.42857,
    // giving 428 here and 42.9% above.
    EXPECT_EQ(shown.progress, 428);
    EXPECT_EQ(shown.cacheSize, "3 MB (3,145,728 bytes)");
    EXPECT_EQ(shown.freeSpace, "12,345 MB");
    EXPECT_EQ(shown.filtered[0], "7");
    QLocale::setDefault(QLocale::system());
}

TEST(DateTimeText, DatesWithTwoDigitYears) {
    // Today's date is passed in, so the row with empty input, which yields today, does not depend
    // on the clock.
    const trevallo::DateParts today{2026, 12, 14};
    struct Case {
        const char* typed;
        const char* shown;  // null: refused
    } cases[] = {
        {"1/5/05", "01/05/2005"},
        {"1/5/79", "01/05/2079"},
        {"1/5/80", "01/05/1980"},
        {"12-31-1999", "12/31/1999"},
        {"2/29/2001", "02/29/2001"},
        {"2/30/2001", nullptr},
        {"4/31/2010", nullptr},
        {"13/1/2010", nullptr},
        {"1/1/1900", nullptr},
        {"1/1/2080", nullptr},
        {"1/5", nullptr},
        {"", "12/14/2026"},
        {"7/1/98", "07/01/1998"},
        {"1/1/99999999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::string> shown = trevallo::DateText(c.typed, today);
        if (c.shown)
            EXPECT_EQ(shown, std::optional<std::string>(c.shown));
        else
            EXPECT_EQ(shown, std::nullopt);
    }
    // With 5 as the last argument the text stops after month and day.
    EXPECT_EQ(trevallo::DateText("1/5/05", today, 5), std::optional<std::string>("01/05"));
}

// Input with AM or PM comes back on the 12-hour clock without seconds; input without it comes back
// on the 24-hour clock with seconds and hundredths. The hour is checked separately because 12 AM
// must parse as 0 and 12 PM as 12.
TEST(DateTimeText, TimesKeepTheirAmAndPm) {
    const trevallo::TimeParts now{9, 41, 7, 0};
    struct Case {
        const char* typed;
        const char* shown;
        int hour;  // on the 24-hour clock
    } cases[] = {
        {"1:30 PM", "01:30 PM", 13},        {"1:30 pm", "01:30 PM", 13}, {"11:59 PM", "11:59 PM", 23},
        {"12:00 PM", "12:00 PM", 12},       {"12:00 AM", "12:00 AM", 0}, {"12:10 am", "12:10 AM", 0},
        {"00:15 am", "12:15 AM", 0},        {"9:05 AM", "09:05 AM", 9},  {"13:00", "13:00:00.00", 13},
        {"23:59:59.99", "23:59:59.99", 23}, {"", "09:41:07.00", 9},      {"24:00", nullptr, 0},
        {"13:00 PM", nullptr, 0},           {"0:60", nullptr, 0},        {"PM", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::string> shown = trevallo::TimeText(c.typed, now);
        if (!c.shown) {
            EXPECT_EQ(shown, std::nullopt);
            // A refused text has no parsed time, so the dereference below must not be reached.
            continue;
        }
        EXPECT_EQ(shown, std::optional<std::string>(c.shown));
        EXPECT_EQ(trevallo::ParseTimeText(c.typed, now)->time.hour, c.hour);
    }
}

// Locales' formats as the date and time fields show them.
TEST(DateTimeText, FieldFormatsFromTheLocale) {
    struct Case {
        const char* locale;
        const char* date;
        const char* time;
    } cases[] = {
        {"M/d/yy", "M/d/yyyy", "h:mm AP"},             // as en_US gives them, seconds added to the time
        {"dd.MM.yyyy", "dd.MM.yyyy", "HH:mm"},         // four digits already
        {"yy-MM-dd", "yyyy-MM-dd", "HH.mm"},           // dots between
        {"d 'yy' MMM yy", "d 'yy' MMM yyyy", "H:mm"},  // quoted letters stay
        {"yyyy/M/d", "yyyy/M/d", "'ss' h:mm"},
    };
    // Paired with `cases` by index: times[i] must shorten to cases[i].time, so a new row needs an
    // entry in both. The separator before the seconds goes with them, as do milliseconds:
    // "H:mm:ss.zzz" becomes "H:mm". A quoted 'ss' is literal text and stays.
    const char* times[] = {"h:mm:ss AP", "HH:mm:ss", "HH.mm.ss", "H:mm:ss.zzz", "'ss' h:mm:ss"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].locale);
        EXPECT_EQ(trevallo::WithFourDigitYears(cases[i].locale), cases[i].date);
        EXPECT_EQ(trevallo::WithoutSeconds(times[i]), cases[i].time);
    }
}

}  // namespace
