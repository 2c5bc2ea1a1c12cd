/*
 * Checks the form that edits a user's traffic counters, online time and rates. The form is built
 * from a user record, shows bytes as kilobytes and seconds as minutes, takes typed texts, and
 * writes them back through Apply. A counter whose shown text was not changed has to come back
 * exact, not rounded to the unit shown. Live notices take a second path: TakeCounters copies
 * amounts into the edited record, and Reload then brings them into the form. A text that is no
 * valid number stops Apply, TakeTexts and Reload.
 */
#include "admin/core/UserAccountingForm.h"

#include <gtest/gtest.h>

#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"

namespace {

// The constants are named after the grouping mark: 1024 is "1,024" in kComma and "1.024" in kDot.
// The decimal mark is the other one, so "1.5" is a fraction in the first and "1,5" in the second.
const QLocale kComma(QLocale::English, QLocale::UnitedStates);
const QLocale kDot(QLocale::German, QLocale::Germany);
// Rows of the form and items of m_accounting share their numbers, so the item that counts seconds
// also names the row shown in minutes.
constexpr int kMinutes = CUser::kSecondsOnline;

// Fills the five items the form shows and gives them one common rate. The kUncounted item is not
// among them and keeps its initial value.
CUser UserWith(std::array<uint64_t, 5> counters, double rate = 0) {
    CUser user;
    for (int item = 0; item < 5; ++item) {
        user.m_accounting[item].m_amount = counters[item];
        user.m_accounting[item].m_rate = rate;
    }
    return user;
}

std::array<uint64_t, 5> Counters(const CUser& user) {
    std::array<uint64_t, 5> counters;
    for (int item = 0; item < 5; ++item)
        counters[item] = user.m_accounting[item].m_amount;
    return counters;
}

}  // namespace

// Units round down: 1023 bytes show as 0 KB, and 3599 seconds as 59 minutes, since 60 would need
// 3600. The third counter shows 3,000,000,000 KB, more than a signed 32-bit number can hold.
TEST(UserAccountingForm, ShowsKilobytesAndMinutesGroupedInTheLocale) {
    CUser user = UserWith({1048576, 1023, 3072000000000, 1024 * 1234567, 3599});
    user.m_accounting[1].m_rate = 0.25;
    CUserAccountingForm form(user, kComma);
    const char* shown[] = {"1,024", "0", "3,000,000,000", "1,234,567", "59"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(form.QuantityText(row), shown[row]) << row;
    EXPECT_EQ(form.RateText(1), "0.25");
    EXPECT_EQ(CUserAccountingForm(user, kDot).QuantityText(3), "1.234.567");
}

TEST(UserAccountingForm, TypedQuantities) {
    struct Case {
        // A reference is enough here, because the two locales are constants that outlive the
        // table.
        const QLocale& locale;
        int row;
        const char* typed;
        int message;
        // The counter expected after Apply, in bytes or seconds. The largest valid kilobyte count
        // is 18014398509481983, which times 1024 is 2^64 - 1024; one more would need 2^64. A
        // refused text leaves the counter at its initial 7.
        uint64_t counter;
    } cases[] = {
        {kComma, 0, "1,024", 0, 1048576},
        {kComma, 0, "2048", 0, 2097152},
        {kComma, 2, "3,000,000,000", 0, 3072000000000},  // past 32 bits
        {kComma, 3, "18014398509481983", 0, 18446744073709550592u},
        {kComma, kMinutes, "1,000", 0, 60000},
        {kDot, 0, "1.024", 0, 1048576},
        {kComma, 0, "1.5", 313, 7},
        {kComma, 0, "-3", 313, 7},
        {kComma, 1, "", 313, 7},
        {kComma, 1, " 12", 313, 7},
        {kComma, 1, "12k", 313, 7},
        {kDot, 0, "1,5", 313, 7},
        {kComma, 3, "18014398509481984", 313, 7},  // its bytes pass 64 bits
        {kComma, kMinutes, "18446744073709551615", 313, 7},
        {kComma, 0, "18446744073709551616", 313, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in row " + std::to_string(c.row));
        CUser user = UserWith({7, 7, 7, 7, 7});
        CUserAccountingForm form(user, c.locale);
        form.SetQuantityText(c.row, c.typed);
        // Apply sets the row only when it refuses a text, so -1 has to survive a success.
        int badRow = -1;
        EXPECT_EQ(form.Apply(user, &badRow), c.message);
        EXPECT_EQ(badRow, c.message ? c.row : -1);
        EXPECT_EQ(user.m_accounting[c.row].m_amount, c.counter);
        for (int other = 0; other < 5; ++other)
            if (other != c.row) {
                // 7 bytes show as "0", so writing the shown text back would store 0. Staying at 7
                // proves that rows nobody typed in keep their exact counter.
                EXPECT_EQ(user.m_accounting[other].m_amount, 7u);
            }
    }
}

// Rates are charged per megabyte and per minute. 1572864 KB / 1024 = 1536 MB at 1 makes 1,536.00,
// 90 minutes at 0.1 make 9.00, and the total is 1,545.00. TakeTexts also rewrites the typed digits
// with grouping marks.
TEST(UserAccountingForm, TakingTextsInRegroupsAndCharges) {
    CUser user = UserWith({0, 0, 0, 0, 0});
    CUserAccountingForm form(user, kComma);
    form.SetQuantityText(0, "1572864");  // 1,536 MB
    form.SetRateText(0, "1");
    form.SetQuantityText(kMinutes, "90");
    form.SetRateText(kMinutes, "0.1");
    EXPECT_EQ(form.TakeTexts(), 0);
    EXPECT_EQ(form.QuantityText(0), "1,572,864");
    EXPECT_EQ(form.SubtotalText(0), "1,536.00");
    EXPECT_EQ(form.SubtotalText(kMinutes), "9.00");
    EXPECT_EQ(form.SubtotalText(1), "0.00");
    EXPECT_EQ(form.TotalText(), "1,545.00");

    // A rate that is no number is refused with the same code as a bad quantity, and the row is
    // reported.
    form.SetRateText(2, "cheap");
    int badRow = -1;
    EXPECT_EQ(form.TakeTexts(&badRow), 313);
    EXPECT_EQ(badRow, 2);
    EXPECT_EQ(form.TotalText(), "1,545.00");  // the last good texts still count
}

// 500 bytes and 59 seconds already show as 0, so Reset does not change their texts and Apply keeps
// them. 2048 and 5000 bytes show as 2 and 4 and do go to zero. The rates are cleared in the five
// rows.
TEST(UserAccountingForm, ResetThenOkZeroesOnlyWhatShowedMoreThanZero) {
    CUser user = UserWith({500, 2048, 0, 5000, 59}, 1.5);
    CUserAccountingForm form(user, kComma);
    form.Reset();
    EXPECT_EQ(form.TotalText(), "0.00");
    ASSERT_EQ(form.Apply(user), 0);
    EXPECT_EQ(Counters(user), (std::array<uint64_t, 5>{500, 0, 0, 0, 59}));
    for (int item = 0; item < 5; ++item)
        EXPECT_EQ(user.m_accounting[item].m_rate, 0.0);
}

TEST(UserAccountingForm, LiveCountersGoBackUntouched) {
    CUser edited = UserWith({1000, 1000, 1000, 1000, 100}, 2.0);
    CUserAccountingForm form(edited, kComma);
    CUser live = UserWith({1049000, 2099999, 3000, 4000, 7259}, 9.0);
    // TakeCounters alters only the record; the form shows the new amounts after Reload. 1049000 /
    // 1024 gives 1,024 and 7259 / 60 gives 120.
    CUserAccountingForm::TakeCounters(CFG_USER_VALUE, live, edited);
    ASSERT_TRUE(form.Reload(edited));
    EXPECT_EQ(form.QuantityText(0), "1,024");
    EXPECT_EQ(form.QuantityText(kMinutes), "120");
    ASSERT_EQ(form.Apply(edited), 0);
    EXPECT_EQ(Counters(edited), Counters(live));    // not rounded to KB or minutes
    EXPECT_EQ(edited.m_accounting[0].m_rate, 2.0);  // the page's rate
}

TEST(UserAccountingForm, ANoticeReplacesATypedQuantityButKeepsTypedRates) {
    CUser edited = UserWith({2048, 0, 0, 0, 0});
    CUserAccountingForm form(edited, kComma);
    form.SetQuantityText(0, "5");
    form.SetRateText(0, "3");
    CUser live = UserWith({4096, 0, 0, 0, 0}, 8.0);
    // The notice's 4096 bytes replace the typed 5 and show as 4. The rate typed on the page stays
    // 3 and does not become the live record's 8.
    CUserAccountingForm::TakeCounters(CFG_USER_TO_CLIENT_CHANGED, live, edited);
    ASSERT_TRUE(form.Reload(edited));
    EXPECT_EQ(form.QuantityText(0), "4");
    EXPECT_EQ(form.RateText(0), "3");
    ASSERT_EQ(form.Apply(edited), 0);
    EXPECT_EQ(edited.m_accounting[0].m_amount, 4096u);
    EXPECT_EQ(edited.m_accounting[0].m_rate, 3.0);

    // While a typed text is no number nothing moves, the text included.
    form.SetQuantityText(1, "1.5");
    // Were this amount taken in, row 0 would show 8. Reload returns false on account of row 1 and
    // leaves row 0 at 4, so no half-done update is seen.
    live.m_accounting[0].m_amount = 8192;
    CUserAccountingForm::TakeCounters(CFG_USER_TO_CLIENT_CHANGED, live, edited);
    EXPECT_FALSE(form.Reload(edited));
    EXPECT_EQ(form.QuantityText(0), "4");
    EXPECT_EQ(form.QuantityText(1), "1.5");
}

// A notice for one counter copies that item alone, CFG_USER_VALUE copies the five, and a code that
// has nothing to do with counters copies none.
TEST(UserAccountingForm, EachNoticeCodeTakesItsOwnItems) {
    struct Case {
        int32_t code;
        std::array<uint64_t, 5> after;
    } cases[] = {
        {CFG_USER_TO_CLIENT_CHANGED, {10, 0, 0, 0, 0}},   {CFG_USER_FROM_CLIENT_CHANGED, {0, 20, 0, 0, 0}},
        {CFG_USER_TO_SERVER_CHANGED, {0, 0, 30, 0, 0}},   {CFG_USER_FROM_SERVER_CHANGED, {0, 0, 0, 40, 0}},
        {CFG_USER_TIME_ONLINE_CHANGED, {0, 0, 0, 0, 50}}, {CFG_USER_VALUE, {10, 20, 30, 40, 50}},
        {CFG_USER_SETTING_VALUE, {0, 0, 0, 0, 0}},
    };
    CUser live = UserWith({10, 20, 30, 40, 50}, 4.0);
    // A value other than zero in the live record makes a wrong copy of this item visible; the
    // edited record must stay at 0.
    live.m_accounting[CUser::kUncounted].m_amount = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CUser edited = UserWith({0, 0, 0, 0, 0});
        CUserAccountingForm::TakeCounters(c.code, live, edited);
        EXPECT_EQ(Counters(edited), c.after);
        EXPECT_EQ(edited.m_accounting[CUser::kUncounted].m_amount, 0u);
    }
}
