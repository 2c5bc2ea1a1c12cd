// The Users and Groups lists against a real engine with a SOCKS service that checks its users: a
// user disabled from the list is stored disabled and refused by SOCKS; Delete takes a user out of
// the engine and out of its groups; a group made in "User Group" with two members lists them on both
// sides, and still does when engine and program start again; a group name another group has gets
// 310 and nothing is sent. The picture of the Users list
// goes to BFTrevallo-users.png in the working folder.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "admin/core/UserListRules.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/UserGroupDlg.h"
#include "admin/widgets/UserListViews.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/SuiteEngine.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/platform/LoopbackPorts.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

using namespace widgettest;

// Each test puts data into the shared engine through a Link, works the real program's windows
// against that engine, and reads the outcome back from several places: the link's own lists, the
// rows on screen, a SOCKS fetch, or a second Link opened afterwards to see what the engine hands a
// newcomer. Changes reach these places as messages, so a check on a list that is still filling is
// wrapped in WaitFor. Since the engine and its records outlive each test, every test uses user IDs
// and group names of its own.
class UserLists : public SuiteEngine {
  protected:
    // The size of page.html is what the fetches rely on: a successful one must return exactly 100
    // 'x' characters.
    static void SetUpTestSuite() { StartSuite({{"page.html", 100}}, true); }
    // Returns once the user shows up in the link's own list, not merely once the message is sent,
    // so the caller can go on to use the ID at once.
    static void Add(Link& link, const CUser& user) {
        link.connection.SendObject(user, CFG_ADD_USER);
        ASSERT_TRUE(WaitFor([&] { return link.Users().FindUser(user.m_userId) != nullptr; }));
    }
    static void AddGroup(Link& link, const char* name, std::vector<std::string> members) {
        CUserGroup group;
        group.m_name = name;
        group.m_members = std::move(members);
        link.connection.SendObject(group, CFG_ADD_GROUP);
        // The whole list is compared, order included. An empty group is still told from a missing
        // one: MembersOf gives {} for the first and the single entry "(no such group)" for the
        // second.
        ASSERT_TRUE(WaitFor([&] { return link.MembersOf(name) == group.m_members; }));
    }
    // The list's row of the user ID or group name, selected and focused.
    static bool SelectRow(CItemListView& view, const std::string& text) {
        // Compares column 0 with the text exactly and gives false while the row is not there yet,
        // so callers retry it under WaitFor. A successful try also changes the selection, which
        // the commands and keys sent afterwards act on.
        QAbstractItemModel* model = view.Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString().toStdString() != text) continue;
            view.List()->setCurrentIndex(model->index(row, 0));
            view.List()->setFocus();
            return true;
        }
        return false;
    }
};

TEST_F(UserLists, DisabledFromTheListIsStoredDisabledAndRefusedBySocks) {
    Link link(s_engine->Port());
    CUser dora;
    dora.m_userId = "dora";
    dora.m_fullName = "Dora Ng";
    dora.m_password = "pw";
    dora.m_description = "first line\r\nsecond";
    Add(link, dora);
    // Fetching once while dora is enabled gives the later "refused" its meaning: FetchAs returns
    // that word for any curl failure, so the service, the password and the origin must be seen
    // working first.
    ASSERT_EQ(FetchAs(s_socksPort, "dora:pw", s_origin->Port(), "page.html"), std::string(100, 'x'));

    Program program(s_engine->Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Users");
    auto* view = program.Pane<CUsersListView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->HelpId(), 1010);
    ASSERT_TRUE(WaitFor([&] { return SelectRow(*view, "dora"); }));
    int row = view->List()->currentIndex().row();
    EXPECT_EQ(program.Cell(row, CUserListRules::kName), "Dora Ng");
    // The stored line break becomes one space in the cell: "first line\r\nsecond" is shown as
    // "first line second".
    EXPECT_EQ(program.Cell(row, CUserListRules::kDescription), "first line second");
    const CUserListRules& rules = static_cast<const CUserListRules&>(view->Rules());
    ASSERT_TRUE(view->TakesCommand(CUsersListView::kDisable));
    const QImage disableImage = MenuImages(*view)["D&isable"];
    EXPECT_FALSE(disableImage.isNull());
    view->OnCommand(CUsersListView::kDisable);

    // The row's image follows the engine's notice.
    EXPECT_TRUE(WaitFor([&] {
        // The row is looked up again by the selected record's ID on every try, and the record is
        // tested before use, because the list may change while the engine's notice is awaited.
        auto record =
            view->Model()->RecordAt(view->Model()->FindRow(view->SelectedRecords().front()->GetId()));
        return record && rules.Image(*record, 0) == CUserListRules::kDisabledImage;
    }));
    EXPECT_TRUE(view->grab().save("BFTrevallo-users.png"));
    // Enable and Disable have pictures of their own in the menu.
    const QImage enableImage = MenuImages(*view)["En&able"];
    EXPECT_FALSE(enableImage.isNull());
    // Both null checks are needed beside this one, since a missing picture would also differ from
    // a present one.
    EXPECT_NE(enableImage, disableImage);
    // Stored: a connection opened now reads it disabled.
    Link fresh(s_engine->Port());
    // A new Link is logged in and has asked for the users, but its constructor does not wait for
    // them to arrive.
    ASSERT_TRUE(WaitFor([&] { return fresh.Users().FindUser("dora") != nullptr; }));
    EXPECT_EQ(fresh.Users().FindUser("dora")->m_enabled, 0);
    // With the password unchanged, the refusal that follows comes from m_enabled and not from a
    // wrong login.
    EXPECT_EQ(fresh.Users().FindUser("dora")->m_password, "pw");
    EXPECT_EQ(FetchAs(s_socksPort, "dora:pw", s_origin->Port(), "page.html"), "refused");

    view->OnCommand(CUsersListView::kEnable);
    EXPECT_TRUE(WaitFor([&] { return link.Users().FindUser("dora")->m_enabled == 1; }));
    EXPECT_EQ(FetchAs(s_socksPort, "dora:pw", s_origin->Port(), "page.html"), std::string(100, 'x'));
}

TEST_F(UserLists, DeleteKeyTakesTheUserOutOfTheEngineAndItsGroups) {
    Link link(s_engine->Port());
    CUser eve;
    eve.m_userId = "eve";
    // Membership is kept on both sides, in the user's m_groups and in the group's m_members. The
    // test writes both by hand, so that the deletion has a group entry to clear.
    eve.m_groups = {"crew"};
    Add(link, eve);
    CUser fay;
    fay.m_userId = "fay";
    fay.m_groups = {"crew"};
    Add(link, fay);
    AddGroup(link, "crew", {"eve", "fay"});

    Program program(s_engine->Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Users");
    auto* view = program.Pane<CUsersListView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return SelectRow(*view, "eve"); }));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view->List(), &del);

    EXPECT_TRUE(WaitFor([&] { return link.Users().FindUser("eve") == nullptr; }));
    // The exact match proves three things: eve is gone, fay is kept, and the group itself still
    // exists with one member.
    EXPECT_TRUE(WaitFor([&] { return link.MembersOf("crew") == std::vector<std::string>{"fay"}; }));
    EXPECT_TRUE(WaitFor([&] { return !SelectRow(*view, "eve"); }));
    Link fresh(s_engine->Port());
    // An empty list would lack eve too, so fay is awaited first to show that the users have
    // arrived.
    ASSERT_TRUE(WaitFor([&] { return fresh.Users().FindUser("fay") != nullptr; }));
    EXPECT_EQ(fresh.Users().FindUser("eve"), nullptr);
    EXPECT_TRUE(WaitFor([&] { return fresh.MembersOf("crew") == std::vector<std::string>{"fay"}; }));
}

TEST_F(UserLists, GroupMadeInTheDialogListsItsMembersOnBothSides) {
    Link link(s_engine->Port());
    // ann and ben will be picked for the group; cal is left out, to show that users not picked
    // stay unchanged.
    for (const char* id : {"ann", "ben", "cal"}) {
        CUser user;
        user.m_userId = id;
        Add(link, user);
    }
    {
        // The inner scope ends this program and the fresh link before RestartEngine stops the
        // engine they are connected to.
        Program program(s_engine->Port());
        ASSERT_TRUE(program.LoggedIn());
        program.Select("Groups");
        auto* view = program.Pane<CUserGroupsListView>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->HelpId(), 1011);
        // The dialog offers the users the program has heard of.
        CDVUsers& shown = *view->Connection()->UsersAndGroups()->Users();
        // The link having these users does not mean that the program's separate connection has
        // them, so its own list is awaited before the dialog opens.
        ASSERT_TRUE(WaitFor([&] { return shown.FindUser("ann") && shown.FindUser("ben"); }));

        ModalDriver driver;
        // The steps are queued before the command that opens the window. This one fills in the
        // group dialog and returns; the delayed click on Add then opens the selection window,
        // which the second step answers.
        driver.Then([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CUserGroupDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "User Group");
            dialog->NameEdit()->setText("pair");
            dialog->DescriptionEdit()->setText("two of them");
            // The pointer is captured by value because the code runs after this step has returned.
            // click() comes back when the selection window has closed, so the two members can be
            // counted right after it.
            Later(dialog, [dialog] {
                dialog->AddButton()->click();
                EXPECT_EQ(dialog->Members()->Model().rowCount(), 2);
                EXPECT_TRUE(dialog->grab().save("BFTrevallo-user-group.png"));
                dialog->accept();
            });
        });
        driver.Then([&](QWidget* modal) {
            auto* select = dynamic_cast<CSelectUsersDlg*>(modal);
            ASSERT_NE(select, nullptr);
            const CDialogListModel& offered = select->List()->Model();
            for (int row = 0; row < offered.rowCount(); ++row) {
                const std::string& id = offered.RecordAs<CUser>(row).m_userId;
                // Rows are picked by ID because users left by other tests may be offered too.
                // Select without Clear adds to the selection, so picking ben does not drop ann.
                if (id == "ann" || id == "ben")
                    select->List()->selectionModel()->select(
                        offered.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            Later(select, [select] { select->accept(); });
        });
        view->OnCommand(cmd::kNew);
        EXPECT_TRUE(driver.Done());
        // front() is evaluated just when the check fails, that is when there is a text to show; on
        // an empty list it is not reached.
        EXPECT_TRUE(driver.BoxTexts().empty()) << driver.BoxTexts().front();

        Link fresh(s_engine->Port());
        auto inPair = [&](const char* id) {
            const CUser* user = fresh.Users().FindUser(id);
            // A count of exactly 1 rejects a group name entered twice as well as one that is
            // missing.
            return user && std::count(user->m_groups.begin(), user->m_groups.end(), "pair") == 1;
        };
        ASSERT_TRUE(WaitFor([&] { return inPair("ann") && inPair("ben"); }));
        EXPECT_FALSE(inPair("cal"));
        std::vector<std::string> members = fresh.MembersOf("pair");
        // Sorted so that the order in which the members were stored does not matter.
        std::sort(members.begin(), members.end());
        EXPECT_EQ(members, (std::vector<std::string>{"ann", "ben"}));
        EXPECT_TRUE(WaitFor([&] { return SelectRow(*view, "pair"); }));
    }

    // Both programs start again: the group and its two members are on both sides still.
    RestartEngine();
    // RestartEngine replaces the s_engine object, so the port has to be read from the new one.
    Program again(s_engine->Port());
    ASSERT_TRUE(again.LoggedIn());
    again.Select("Groups");
    auto* groups = again.Pane<CUserGroupsListView>();
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(WaitFor([&] { return SelectRow(*groups, "pair"); }));
    CDVUsersAndGroups& sides = *groups->Connection()->UsersAndGroups();
    auto listedInPair = [&](const char* id) {
        const CUser* user = sides.Users()->FindUser(id);
        return user && std::count(user->m_groups.begin(), user->m_groups.end(), "pair") == 1;
    };
    // This program has had just Groups selected, so the users are asked for explicitly before
    // waiting on them.
    sides.Users()->Refresh();
    EXPECT_TRUE(WaitFor([&] { return listedInPair("ann") && listedInPair("ben"); }));
    EXPECT_FALSE(listedInPair("cal"));
    // Stays empty if no group named "pair" is found, and the comparison below then fails.
    std::vector<std::string> listed;
    for (const auto& record : sides.Groups()->Records())
        if (static_cast<const CUserGroup&>(*record).m_name == "pair")
            listed = static_cast<const CUserGroup&>(*record).m_members;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"ann", "ben"}));
}

TEST_F(UserLists, DuplicateGroupNameGets310AndSendsNothing) {
    Link link(s_engine->Port());
    AddGroup(link, "dup", {});
    // AddGroup has already sent CFG_ADD_GROUP through this relay. Counting the texts here lets the
    // search skip that message, which Link::Sent would find.
    const size_t before = link.relay.Texts().size();
    auto sent = [&](int code) {
        // The trailing space keeps a code from matching a longer one: "31 " is not a prefix of a
        // text that starts with "310 ".
        std::string prefix = std::to_string(code) + " ";
        return std::any_of(link.relay.Texts().begin() + static_cast<std::ptrdiff_t>(before),
                           link.relay.Texts().end(),
                           [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    };
    ModalDriver driver;
    // Accepting the taken name opens the message box, which the second step closes; the third step
    // then meets the group dialog again and rejects it, so RunGroupDialog returns false.
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CUserGroupDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->NameEdit()->setText("dup");
        Later(dialog, [dialog] { dialog->accept(); });
    });
    driver.Then(ModalDriver::CloseBox);
    driver.Then([&](QWidget* modal) {
        // Still open, on the name to mend; the same name in other case is another group.
        auto* dialog = dynamic_cast<CUserGroupDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->focusWidget(), dialog->NameEdit());
        dialog->reject();
    });
    EXPECT_FALSE(RunGroupDialog(link.connection, nullptr, nullptr));
    EXPECT_TRUE(driver.Done());
    // Comparing the whole list also shows that the message came once and that no other box
    // appeared.
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{users::MessageText(310).toStdString()});
    // Two codes are looked for, rather than an unchanged count of texts, so unrelated traffic on
    // the connection does not fail the test.
    EXPECT_FALSE(sent(CFG_ADD_GROUP));
    EXPECT_FALSE(sent(CFG_MODIFY_USER));
}

}  // namespace
