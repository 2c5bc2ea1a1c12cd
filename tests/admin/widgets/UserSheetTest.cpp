// "User Properties" against a real engine with a SOCKS service that checks the engine's users: a
// user made in the sheet is stored, joins the group picked for it and logs in through SOCKS with
// curl; bad input is refused with its message and nothing is sent; with the sheet open the engine's
// counters reach the Accounting rows, and OK untouched leaves them as the engine counted them.
// Pictures of the five pages go to the working folder: BFTrevallo-user-info.png,
// BFTrevallo-user-assume.png, BFTrevallo-user-groups.png, BFTrevallo-user-accounting.png and
// BFTrevallo-user-auditing.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <filesystem>

#include "admin/core/UserItems.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/AssumeUserDlg.h"
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/UserAccounting.h"
#include "admin/widgets/UserAssumePage.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserInfo.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/SuiteEngine.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/platform/LoopbackPorts.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

using namespace widgettest;

std::array<uint64_t, 5> Counters(const CUser& user) {
    std::array<uint64_t, 5> counters{};
    for (size_t i = 0; i < counters.size(); ++i)
        counters[i] = user.m_accounting[i].m_amount;
    return counters;
}

class UserSheet : public SuiteEngine {
  protected:
    static void SetUpTestSuite() { StartSuite({{"page.html", 100}, {"big.bin", 3'000'001}}, true); }
    // Adds the record and waits for the list to hold it.
    static void Add(Link& link, const CUser& user) {
        link.connection.SendObject(user, CFG_ADD_USER);
        ASSERT_TRUE(WaitFor([&] { return link.Users().FindUser(user.m_userId) != nullptr; }));
    }
};

TEST_F(UserSheet, MadeInTheSheetIsStoredAndLogsInThroughSocks) {
    Link link(s_engine->Port());
    ASSERT_EQ(link.connection.GetState(), State::kLoggedIn);
    CUserGroup staff;
    staff.m_name = "staff";
    link.connection.SendObject(staff, CFG_ADD_GROUP);
    ASSERT_TRUE(WaitFor([&] { return link.MembersOf("staff").empty(); }));

    std::vector<std::string> leftOut;
    auto pick = [&](const std::vector<std::string>& leaveOut, QWidget*) {
        leftOut = leaveOut;
        return std::vector<std::string>{"staff", "no-such-group"};
    };
    const QString pictures[] = {"info", "assume", "groups", "accounting", "auditing"};
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CUserDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "User Properties");
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        CUserInfo& info = *sheet->InfoPage();
        info.UserIdBox()->setText("sam");
        info.NameBox()->setText("Sam");
        EXPECT_EQ(sheet->windowTitle(), "User Properties - Sam (sam)");
        info.PasswordBox()->setText("pw 7");
        info.ConfirmBox()->setText("pw 7");
        // The password rule: a forced change needs the user to be allowed one, and holds it.
        EXPECT_TRUE(info.MustChangeBox()->isEnabled());
        info.MayChangeBox()->click();
        EXPECT_FALSE(info.MustChangeBox()->isEnabled());
        info.MayChangeBox()->click();
        info.MustChangeBox()->click();
        EXPECT_FALSE(info.MayChangeBox()->isEnabled());
        info.MustChangeBox()->click();

        ASSERT_TRUE(sheet->SetActivePage(1));
        Later(sheet, [&, sheet] {
            sheet->AssumePage()->Add();  // the next step answers the dialog
            const CDialogListModel& rules = sheet->AssumePage()->List()->Model();
            EXPECT_EQ(rules.rowCount(), 1);
            QLocale locale;
            EXPECT_EQ(rules.index(0, 1).data().toString(),
                      "Anytime " + locale.dayName(1, QLocale::ShortFormat) + ", " +
                          locale.dayName(5, QLocale::ShortFormat));
            EXPECT_TRUE(sheet->SetActivePage(2));
            sheet->GroupsPage()->AddButton()->click();
            EXPECT_EQ(sheet->GroupsPage()->List()->Model().rowCount(), 1);
            for (int page = 0; page < 5; ++page) {
                EXPECT_TRUE(sheet->SetActivePage(page));
                EXPECT_TRUE(sheet->grab().save("BFTrevallo-user-" + pictures[page] + ".png"));
            }
            sheet->accept();
        });
    });
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CAssumeUserDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->AddressBox()->setText("198.51.100.7");
        for (int day = 0; day < 7; ++day)
            dialog->DayBox(day)->setChecked(day == 1 || day == 5);
        Later(dialog, [dialog] { dialog->accept(); });
    });
    EXPECT_TRUE(RunUserSheet(&link.connection, nullptr, nullptr, pick));
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();
    EXPECT_TRUE(leftOut.empty());

    ASSERT_TRUE(WaitFor([&] { return link.Users().FindUser("sam") != nullptr; }));
    const CUser& sam = *link.Users().FindUser("sam");
    EXPECT_EQ(sam.m_fullName, "Sam");
    EXPECT_EQ(sam.m_password, "pw 7");
    EXPECT_EQ(sam.m_groups, std::vector<std::string>{"staff"});
    ASSERT_EQ(sam.GetAssumeCount(), 1u);
    EXPECT_EQ(sam.GetAssume(0).m_machine, "198.51.100.7");
    EXPECT_TRUE(WaitFor([&] { return link.MembersOf("staff") == std::vector<std::string>{"sam"}; }));
    // A new user is watched under an empty ID; the watch ends with the sheet.
    EXPECT_EQ(link.relay.Count("118 "), 1u);
    EXPECT_EQ(link.relay.Count("118"), 1u);

    EXPECT_EQ(FetchAs(s_socksPort, "sam:pw%207", s_origin->Port(), "page.html"), std::string(100, 'x'));
    EXPECT_EQ(FetchAs(s_socksPort, "sam:wrong", s_origin->Port(), "page.html"), "refused");
}

// An existing user edited: the Groups page adds through "Select Groups", which leaves out the groups
// the user is in; OK changes the user and the group it joined.
TEST_F(UserSheet, EditedUserJoinsAGroupPickedInSelectGroups) {
    Link link(s_engine->Port());
    ASSERT_EQ(link.connection.GetState(), State::kLoggedIn);
    for (const char* name : {"day", "night"}) {
        CUserGroup group;
        group.m_name = name;
        if (name == std::string("day")) group.m_members = {"gil"};
        link.connection.SendObject(group, CFG_ADD_GROUP);
    }
    CUser gil;
    gil.m_userId = "gil";
    gil.m_groups = {"day"};
    Add(link, gil);
    ASSERT_TRUE(WaitFor([&] { return link.MembersOf("night").empty(); }));

    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CUserDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(2));
        EXPECT_EQ(sheet->GroupsPage()->List()->Model().rowCount(), 1);
        Later(sheet, [sheet] {
            sheet->GroupsPage()->AddButton()->click();
            EXPECT_EQ(sheet->GroupsPage()->List()->Model().rowCount(), 2);
            sheet->accept();
        });
    });
    driver.Then([&](QWidget* modal) {
        auto* select = dynamic_cast<CSelectGroupsDlg*>(modal);
        ASSERT_NE(select, nullptr);
        // Groups of other tests may be listed too; the user's own is not.
        const CDialogListModel& offered = select->List()->Model();
        int night = -1;
        for (int row = 0; row < offered.rowCount(); ++row) {
            EXPECT_NE(offered.RecordAs<CUserGroup>(row).m_name, "day");
            if (offered.RecordAs<CUserGroup>(row).m_name == "night") night = row;
        }
        ASSERT_GE(night, 0);
        select->List()->setCurrentIndex(offered.index(night, 0));
        Later(select, [select] { select->accept(); });
    });
    EXPECT_TRUE(RunUserSheet(&link.connection, link.Users().FindUser("gil"), nullptr));
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(WaitFor([&] { return link.MembersOf("night") == std::vector<std::string>{"gil"}; }));
    EXPECT_TRUE(WaitFor([&] { return link.Users().FindUser("gil")->m_groups.size() == 2; }));
    EXPECT_EQ(link.MembersOf("day"), std::vector<std::string>{"gil"});
}

// Each refusal says its message; cancelling then sends nothing.
TEST_F(UserSheet, BadInputGetsItsMessageAndSendsNothing) {
    Link link(s_engine->Port());
    ASSERT_EQ(link.connection.GetState(), State::kLoggedIn);
    CUser taken;
    taken.m_userId = "taken";
    Add(link, taken);
    auto sheetOf = [](QWidget* modal) { return dynamic_cast<CUserDlg*>(modal); };
    auto typeIn = [&](QWidget* modal, const char* id, const char* password, const char* confirm) {
        CUserInfo& info = *sheetOf(modal)->InfoPage();
        info.UserIdBox()->setText(id);
        info.PasswordBox()->setText(password);
        info.ConfirmBox()->setText(confirm);
    };
    auto cancel = [&](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); };
    auto accept = [&](QWidget* modal) { Later(modal, [modal] { static_cast<QDialog*>(modal)->accept(); }); };
    struct Case {
        const char* name;
        int message;
        std::vector<ModalDriver::Step> steps;
    } cases[] = {
        {"empty ID",
         307,
         {[&](QWidget* modal) {
              typeIn(modal, "", "a", "a");
              accept(modal);
          },
          ModalDriver::CloseBox,
          [&](QWidget* modal) {
              // Still open, on the field to mend.
              EXPECT_EQ(sheetOf(modal)->focusWidget(), sheetOf(modal)->InfoPage()->UserIdBox());
              cancel(modal);
          }}},
        {"unequal passwords",
         308,
         {[&](QWidget* modal) {
              typeIn(modal, "pat", "secret", "Secret");
              accept(modal);
          },
          ModalDriver::CloseBox, cancel}},
        {"an existing ID in other case",
         309,
         {[&](QWidget* modal) {
              typeIn(modal, "TAKEN", "", "");
              accept(modal);
          },
          ModalDriver::CloseBox,
          [&](QWidget* modal) {
              // The sheet again, with what was typed.
              ASSERT_NE(sheetOf(modal), nullptr);
              EXPECT_EQ(sheetOf(modal)->InfoPage()->UserIdBox()->text(), "TAKEN");
              cancel(modal);
          }}},
        {"an assume rule without days",
         318,
         {[&](QWidget* modal) {
              typeIn(modal, "quin", "", "");
              ASSERT_TRUE(sheetOf(modal)->SetActivePage(1));
              Later(modal, [&, modal] {
                  sheetOf(modal)->AssumePage()->Add();
                  EXPECT_EQ(sheetOf(modal)->AssumePage()->List()->Model().rowCount(), 0);
                  cancel(modal);
              });
          },
          [&](QWidget* modal) {
              auto* dialog = static_cast<CAssumeUserDlg*>(modal);
              dialog->AddressBox()->setText("198.51.100.9");
              for (int day = 0; day < 7; ++day)
                  dialog->DayBox(day)->setChecked(false);
              accept(modal);
          },
          ModalDriver::CloseBox, cancel}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        for (ModalDriver::Step& step : c.steps)
            driver.Then(step);
        EXPECT_FALSE(RunUserSheet(&link.connection, nullptr, nullptr));
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{users::MessageText(c.message).toStdString()});
    }
    // Only the test's own user went out.
    link.connection.SendCode(CFG_LIST_USERS);
    ASSERT_TRUE(WaitFor([&] { return link.relay.Count(std::to_string(CFG_LIST_USERS)) == 1; }));
    EXPECT_FALSE(link.Sent(CFG_MODIFY_USER));
    EXPECT_FALSE(link.Sent(CFG_MODIFY_GROUP));
    size_t adds = 0;
    for (const std::string& text : link.relay.Texts())
        adds += text.rfind(std::to_string(CFG_ADD_USER) + " ", 0) == 0;
    EXPECT_EQ(adds, 1u);
    for (const char* id : {"pat", "quin", ""})
        EXPECT_EQ(link.Users().FindUser(id), nullptr) << id;
}

// SOCKS traffic as the user while the sheet is open: the rows follow the engine's counters, and OK
// with nothing typed leaves every counter as the engine counted it, to the byte.
TEST_F(UserSheet, CountersReachAccountingAndUntouchedOkKeepsThem) {
    Link link(s_engine->Port());
    ASSERT_EQ(link.connection.GetState(), State::kLoggedIn);
    CUser cara;
    cara.m_userId = "cara";
    cara.m_password = "cp";
    Add(link, cara);

    // Another program watching the same user sees every count the engine makes.
    Link observer(s_engine->Port());
    std::array<uint64_t, 5> counted{};
    QElapsedTimer sinceCount;
    sinceCount.start();
    observer.Users().SetUserWatcher([&](int32_t, const CUser& user) {
        counted = Counters(user);
        sinceCount.restart();
    });
    observer.connection.SendText("118 cara");

    std::array<uint64_t, 5> beforeOk{};
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CUserDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(3));
        CUserAccounting& accounting = *sheet->AccountingPage();
        QLineEdit& fromServers = *accounting.QuantityBox(CUser::kBytesFromServer);
        EXPECT_EQ(fromServers.text(), "0");
        QProcess curl;
        curl.start("curl",
                   {"-sS", "-o", "/dev/null", "-x", QString("socks5://cara:cp@127.0.0.1:%1").arg(s_socksPort),
                    QString("http://127.0.0.1:%1/big.bin").arg(s_origin->Port())});
        // The row follows the engine's counts while the sheet is open.
        QLocale locale;
        auto kilobytes = [&] { return fromServers.text().remove(locale.groupSeparator()).toULongLong(); };
        EXPECT_TRUE(WaitFor([&] { return kilobytes() >= 3'000'001 / 1024; }, 60000)) << kilobytes();
        EXPECT_TRUE(WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(curl.exitCode(), 0);
        // The last of the engine's counts has come: the connection is gone and nothing moved for
        // longer than the engine keeps counts unbooked.
        EXPECT_TRUE(WaitFor([&] { return sinceCount.elapsed() > 2500; }, 60000));
        EXPECT_EQ(kilobytes(), counted[CUser::kBytesFromServer] / 1024);
        EXPECT_GE(counted[CUser::kBytesFromServer], 3'000'001u);
        beforeOk = counted;
        sheet->accept();
    });
    const size_t changes = link.Taken(CFG_USER_CHANGED);
    EXPECT_TRUE(RunUserSheet(&link.connection, link.Users().FindUser("cara"), nullptr));
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(WaitFor([&] { return link.Taken(CFG_USER_CHANGED) > changes; }));
    EXPECT_EQ(Counters(*link.Users().FindUser("cara")), beforeOk);
    EXPECT_EQ(link.relay.Count("118 cara"), 1u);
    EXPECT_EQ(link.relay.Count("118"), 1u);

    // The closed sheet is no longer called: a value the engine sends now reaches nobody.
    const size_t values = link.Taken(CFG_USER_VALUE);
    link.connection.SendText("118 cara");
    EXPECT_TRUE(WaitFor([&] { return link.Taken(CFG_USER_VALUE) > values; }));
    link.connection.SendCode(CFG_WATCH_USER);
}

}  // namespace
