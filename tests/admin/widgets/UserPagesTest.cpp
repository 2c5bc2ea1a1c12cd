// The user sheet's pages on a record without a connection: the caption, the password and audit
// switches' rules, the Accounting page's refusals and live reloads, and what OK and Cancel write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "admin/widgets/UserAccounting.h"
#include "admin/widgets/UserAudit.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserInfo.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/User.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using widgettest::ModalDriver;

// Returned by value, so each test edits a record of its own; whatever isn't set here keeps the
// record's defaults, which several expectations below rely on.
CUser Ann() {
    CUser user;
    user.m_userId = "ann1";
    user.m_fullName = "Ann";
    user.m_password = "pw";
    return user;
}

TEST(UserPages, CaptionFollowsTheNameAndId) {
    TempRoot root;
    CUser user = Ann();
    // The sheet works on this record itself: later tests read what OK wrote straight from their
    // own variable, so the record must outlive the sheet.
    CUserDlg sheet(nullptr, user);
    EXPECT_EQ(sheet.windowTitle(), "User Properties - Ann (ann1)");
    sheet.show();
    // The caption must change on the edit itself, with no OK in between. Without a name the ID
    // stands alone, without brackets; with neither, the dash goes too.
    sheet.InfoPage()->NameBox()->clear();
    EXPECT_EQ(sheet.windowTitle(), "User Properties - ann1");
    sheet.InfoPage()->UserIdBox()->clear();
    EXPECT_EQ(sheet.windowTitle(), "User Properties");
}

TEST(UserPages, PasswordSwitchesGreyEachOther) {
    TempRoot root;
    struct Case {
        int may, must;
        bool mayEnabled, mustEnabled;
    } cases[] = {{1, 0, true, true}, {0, 0, true, false}, {1, 1, false, true}};
    // A new record and sheet for each case, so the greying is checked as the sheet opens with
    // stored values, not after clicks.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.may) + std::to_string(c.must));
        CUser user = Ann();
        user.m_mayChangePassword = c.may;
        user.m_mustChangePassword = c.must;
        CUserDlg sheet(nullptr, user);
        sheet.show();
        EXPECT_EQ(sheet.InfoPage()->MayChangeBox()->isEnabled(), c.mayEnabled);
        EXPECT_EQ(sheet.InfoPage()->MustChangeBox()->isEnabled(), c.mustEnabled);
    }
}

// The events follow the master switch; OK writes each shown switch and leaves the unshown one.
TEST(UserPages, AuditingWritesItsSwitchesOnly) {
    TempRoot root;
    CUser user = Ann();
    // Set to 0 because the shown switches come out as 1 when left alone; a sheet that wrote this
    // one as well would show up as a 1.
    user.m_auditSwitches[CUser::kAuditUnused] = 0;
    CUserDlg sheet(nullptr, user);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(4));
    CUserAudit& audit = *sheet.AuditPage();
    QCheckBox* login = audit.EventBox(CUser::kAuditUserLogin);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(audit.EventBox(CUser::kAuditUnused), nullptr);
    EXPECT_FALSE(login->isEnabled());
    // This click has to come before the one on the login box: Qt ignores click() on a disabled
    // button, so the event would otherwise keep its tick.
    audit.AuditBox()->click();
    EXPECT_TRUE(login->isEnabled());
    for (QGroupBox* frame : audit.findChildren<QGroupBox*>())
        EXPECT_TRUE(frame->isEnabled());
    // The event starts ticked, so one click clears it: login is stored as 0 while the untouched
    // logout stays 1.
    login->click();
    sheet.accept();
    EXPECT_EQ(user.m_audit, 1);
    EXPECT_EQ(user.m_auditSwitches[CUser::kAuditUserLogin], 0);
    EXPECT_EQ(user.m_auditSwitches[CUser::kAuditUserLogout], 1);
    EXPECT_EQ(user.m_auditSwitches[CUser::kAuditUnused], 0);
}

TEST(UserPages, CancelWritesNothing) {
    TempRoot root;
    CUser user = Ann();
    CUserDlg sheet(nullptr, user);
    sheet.show();
    sheet.InfoPage()->UserIdBox()->setText("other");
    // The record starts enabled, so this unticks the box; a leaked write would leave 0.
    sheet.InfoPage()->EnabledBox()->click();
    ASSERT_TRUE(sheet.SetActivePage(3));
    sheet.AccountingPage()->RateBox(0)->setText("5");
    sheet.reject();
    EXPECT_EQ(user.m_userId, "ann1");
    EXPECT_EQ(user.m_enabled, 1);
    EXPECT_EQ(user.m_accounting[0].m_rate, 0);
}

// A quantity that is no number keeps the sheet open with 313, on that quantity.
TEST(UserPages, AccountingRefusesQuantitiesThatAreNoNumber) {
    TempRoot root;
    // A fraction, a negative and an empty box: each must be refused, so empty does not count as 0.
    for (const char* typed : {"1.5", "-3", ""}) {
        SCOPED_TRACE(typed);
        CUser user = Ann();
        CUserDlg sheet(nullptr, user);
        sheet.show();
        ASSERT_TRUE(sheet.SetActivePage(3));
        QLineEdit* minutes = sheet.AccountingPage()->QuantityBox(CUser::kSecondsOnline);
        minutes->setText(typed);
        ModalDriver driver;
        driver.Then(ModalDriver::CloseBox);
        // Accepting opens a message box that blocks until it is closed. Queued on a timer, the
        // call runs inside the wait below, with the driver already set to close the box.
        QTimer::singleShot(0, &sheet, [&] { sheet.accept(); });
        EXPECT_TRUE(widgettest::WaitFor([&] { return driver.Done(); }));
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{users::MessageText(313).toStdString()});
        EXPECT_TRUE(widgettest::WaitFor([&] { return sheet.focusWidget() == minutes; }));
        EXPECT_TRUE(sheet.isVisible());
        // 0 is also the result of a dialog that was never closed, so this only rules out an
        // accepted one; the visibility check above shows it is still open.
        EXPECT_EQ(sheet.result(), 0);
    }
}

// A reload shows the record's counters over a typed quantity and keeps the typed rate; Reset then
// OK zeroes what showed more than 0 and keeps a counter under 1 KB.
TEST(UserPages, AccountingReloadsAndResets) {
    TempRoot root;
    CUser user = Ann();
    user.m_accounting[CUser::kBytesToClient].m_amount = 5 * 1024;
    // Quantities show whole kilobytes: 1000 / 1024 gives 0, so this row reads 0 although the
    // counter isn't empty.
    user.m_accounting[CUser::kBytesFromClient].m_amount = 1000;
    CUserDlg sheet(nullptr, user);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(3));
    CUserAccounting& page = *sheet.AccountingPage();
    EXPECT_EQ(page.QuantityBox(CUser::kBytesToClient)->text(), "5");
    page.QuantityBox(CUser::kBytesToClient)->setText("7");
    page.RateBox(CUser::kBytesToClient)->setText("2");
    // Changes the record behind the open sheet; the boxes learn of it only through the Reload
    // call.
    user.m_accounting[CUser::kBytesToClient].m_amount = 2048 * 1024;
    page.Reload();
    QLocale locale;
    // The separator comes from the locale, so the test passes wherever it runs: "2,048" in
    // English, another sign elsewhere.
    EXPECT_EQ(page.QuantityBox(CUser::kBytesToClient)->text(), "2" + locale.groupSeparator() + "048");
    EXPECT_EQ(page.RateBox(CUser::kBytesToClient)->text(), "2");
    // 2048 KB is 2 MB, and 2 MB at a rate of 2 makes 4.00. No other row has a rate, so the total
    // is the same.
    EXPECT_EQ(page.SubtotalBox(CUser::kBytesToClient)->text(), locale.toString(4.0, 'f', 2));
    EXPECT_EQ(page.TotalBox()->text(), locale.toString(4.0, 'f', 2));

    page.ResetButton()->click();
    EXPECT_EQ(page.QuantityBox(CUser::kBytesToClient)->text(), "0");
    sheet.accept();
    EXPECT_EQ(user.m_accounting[CUser::kBytesToClient].m_amount, 0u);
    // The typed rate of 2 is not stored either: after Reset, OK writes the rate as 0.
    EXPECT_EQ(user.m_accounting[CUser::kBytesToClient].m_rate, 0);
    EXPECT_EQ(user.m_accounting[CUser::kBytesFromClient].m_amount, 1000u);
}

}  // namespace
