// The selection of users and groups against a real engine with a few users and groups: its four pages
// (users and groups, tabbed and tree-hosted), the pick dialogs, and the sheet that joins the pages.
// Picture in the working folder: BFTrevallo-users-and-groups.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "admin/core/HelpIds.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserItems.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/SelectionPage.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "shared/records/UsersAndGroups.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "ui/DialogList.h"
#include "ui/PrefsTreeDlg.h"
#include "ui/core/DialogListModel.h"
#include "ui/core/HelpSeam.h"

namespace {

using namespace widgettest;
using Names = std::vector<std::string>;

// Checks the selection of users and groups from the outside: clicks, key presses and header
// signals go in, and the tests compare the rows shown with the names held in a CUsersAndGroups.
// The fixture starts one engine for the suite and gives each test a fresh logged-in connection, on
// which both collections already hold three records. Pages edit the selection object directly, so
// a change made on one page reaches another through that object when the other is activated. Modal
// dialogs block the call that opens them, so a ModalDriver is set up before the click or exec()
// that needs it. Rows appear sorted, while the selection keeps its names in the order they were
// added.
Names Column0(const CDialogListModel& model) {
    Names names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.data(model.index(row, 0), Qt::DisplayRole).toString().toStdString());
    return names;
}

// Adds each row to whatever is already selected, because the flags hold no Clear. The rows are
// selected in the order given, which lets a test choose them out of order and check that this
// order does not leak into the result.
void SelectRows(CDialogList& list, const std::vector<int>& rows) {
    for (int row : rows)
        list.selectionModel()->select(list.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// One engine for the suite, holding users ann, Bob and cy and groups Crew, ops and sales.
class SelectionPages : public ::testing::Test {
  protected:
    // The folder is made before the engine and deleted after it, so it exists for as long as the
    // engine runs.
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        s_engine = new EngineProcess;
    }
    static void TearDownTestSuite() {
        delete s_engine;
        delete s_root;
    }
    // Runs before each test with a new fixture object, so the document and connection are new each
    // time while the engine and its records carry over. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_NE(s_engine->Port(), 0) << s_engine->Log();
        m_connection = std::make_unique<CServerConnection>(
            &m_document, CServerEntry{"127.0.0.1", s_engine->Port(), "", ""}, "", trevallo::ProgramVersion());
        m_connection->Open();
        // Login completes after Open() returns, and the collections fetched next are used only
        // once it has.
        ASSERT_TRUE(WaitFor([&] { return m_connection->GetState() == CServerConnection::State::kLoggedIn; }));
        CDVUsers& users = *m_connection->UsersAndGroups()->Users();
        CDVGroups& groups = *m_connection->UsersAndGroups()->Groups();
        users.Refresh();
        // Names, descriptions and case chosen so that the sorts' tie-breaks and case show.
        const struct {
            const char* id;
            // "Zed" and "zed" are equal without case, so the id decides between them: by full name
            // the order is cy (Amy), ann, Bob.
            const char* name;
            // Bob's empty description sorts first; "front" and "Front" tie without case, so ann
            // comes before cy.
            const char* description;
        } people[] = {{"ann", "Zed", "front"}, {"Bob", "zed", ""}, {"cy", "Amy", "Front"}};
        const struct {
            const char* name;
            // By description the order is ops (empty), Crew ("floor one"), sales ("Floor two"). A
            // comparison by character code would put the capital F first and so sales ahead of
            // Crew.
            const char* description;
        } teams[] = {{"sales", "Floor two"}, {"Crew", "floor one"}, {"ops", ""}};
        if (!s_made) {
            // The engine keeps the records between tests, so they are sent once for the suite. The
            // flag is set before the sends, so no later test sends the same names again.
            s_made = true;
            for (const auto& person : people) {
                CUser user;
                user.m_userId = person.id;
                user.m_fullName = person.name;
                user.m_description = person.description;
                ASSERT_TRUE(m_connection->SendObject(user, CFG_ADD_USER));
            }
            for (const auto& team : teams) {
                CUserGroup group;
                group.m_name = team.name;
                group.m_description = team.description;
                ASSERT_TRUE(m_connection->SendObject(group, CFG_ADD_GROUP));
            }
        }
        // Needed in later tests too, where nothing is sent and the records come from the engine: a
        // test that started sooner could see a short list.
        ASSERT_TRUE(WaitFor([&] { return users.Records().size() == 3 && groups.Records().size() == 3; }));
    }

    static TempRoot* s_root;
    static EngineProcess* s_engine;
    // Static because gtest builds a new fixture object for each test, and a plain member would
    // forget that the records were sent.
    static bool s_made;
    // Declared before the connection, which holds its address, so it is destroyed after the
    // connection.
    CTrevalloDoc m_document;
    std::unique_ptr<CServerConnection> m_connection;
};

TempRoot* SelectionPages::s_root = nullptr;
EngineProcess* SelectionPages::s_engine = nullptr;
bool SelectionPages::s_made = false;

// Each of the four pages, made over a selection and created as its host creates it.
struct PageKind {
    // Goes into SCOPED_TRACE, so a failure inside a loop over the pages tells which page it was.
    const char* name;
    // True when the page works on m_users, false for m_groups; it also picks the expected names in
    // the tests.
    bool users;
    // The page works on the selection passed in and not on a copy, so the selection must outlive
    // the page.
    std::function<std::unique_ptr<CPropertyPage>(CUsersAndGroups&, const CServerConnection&)> make;
    // Reaches the part the pages share, which is not available through CPropertyPage.
    std::function<CSelectionPageBody&(CPropertyPage&)> body;
};

template <class Page>
PageKind Kind(const char* name, bool users) {
    // Both lambdas are bound to the same Page, which is what makes the static_cast valid: body may
    // only be given a page that came from make of the same PageKind.
    return {name, users,
            [](CUsersAndGroups& selection,
               const CServerConnection& connection) -> std::unique_ptr<CPropertyPage> {
                return std::make_unique<Page>(selection, connection, "Filter");
            },
            [](CPropertyPage& page) -> CSelectionPageBody& { return static_cast<Page&>(page).Body(); }};
}

// The tests that loop over this table expect the same behaviour of the tab and tree-hosted forms,
// for users and for groups.
const PageKind kPages[] = {Kind<CUsersTab>("users tab", true), Kind<CUsersPage>("users page", true),
                           Kind<CGroupsTab>("groups tab", false), Kind<CGroupsPage>("groups page", false)};

// Returns a reference, so AddGroup on the result changes the selection itself. Users and groups
// sit in the same collection type, which is why users are added with AddGroup as well.
CUserGroupCollection& Side(CUsersAndGroups& selection, bool users) {
    return users ? selection.m_users : selection.m_groups;
}

TEST_F(SelectionPages, EveryoneGreysTheListAndKeepsTheNames) {
    for (const PageKind& kind : kPages) {
        SCOPED_TRACE(kind.name);
        // The argument is the starting value of m_everyone: 1 opens the page with the box ticked
        // and the list greyed.
        CUsersAndGroups selection(1);
        // "gone" names nothing on the engine: kept, not shown.
        for (const char* name :
             kind.users ? std::vector{"gone", "Bob", "ann"} : std::vector{"gone", "sales", "ops"})
            Side(selection, kind.users).AddGroup(name);
        std::unique_ptr<CPropertyPage> page = kind.make(selection, *m_connection);
        page->Create();
        page->show();
        CSelectionPageBody& body = kind.body(*page);
        // Sorted, unlike the order of adding: Bob and ann went in that way round and show as ann,
        // Bob.
        const Names shown = kind.users ? Names{"ann", "Bob"} : Names{"ops", "sales"};
        EXPECT_EQ(Column0(body.Model()), shown);
        // The word handed to the page's constructor has to turn up twice in its explanatory text.
        EXPECT_EQ(body.Text()->text().count("Filter"), 2);

        EXPECT_TRUE(body.Everyone()->isChecked());
        EXPECT_FALSE(body.List()->isEnabled());
        EXPECT_FALSE(body.AddButton()->isEnabled());
        EXPECT_FALSE(body.RemoveButton()->isEnabled());

        // Clearing the box writes 0 to the selection at once; no OK or Apply comes between.
        body.Everyone()->click();
        EXPECT_EQ(selection.m_everyone, 0);
        EXPECT_TRUE(body.List()->isEnabled());
        EXPECT_TRUE(body.AddButton()->isEnabled());
        // Add needs only the cleared box, but Remove also needs a selected row, and none is
        // selected yet.
        EXPECT_FALSE(body.RemoveButton()->isEnabled());
        EXPECT_EQ(Column0(body.Model()), shown);

        // The Delete key takes the selected row's name once; the unknown name stays.
        SelectRows(*body.List(), {1});
        // Row 1 is Bob on the users pages and sales on the groups pages, the second of the sorted
        // names.
        EXPECT_TRUE(body.RemoveButton()->isEnabled());
        body.List()->setFocus();
        QTest::keyClick(body.List(), Qt::Key_Delete);
        EXPECT_EQ(Column0(body.Model()), Names{shown[0]});
        // GetNames keeps the order of adding, so the unknown name is still first, although it
        // never had a row.
        EXPECT_EQ(Side(selection, kind.users).GetNames(), (Names{"gone", shown[0]}));
        // The removal leaves no row selected, so Remove goes back to disabled and a second press
        // cannot take the neighbouring name.
        EXPECT_FALSE(body.RemoveButton()->isEnabled());

        // The other page edits the same flag: showing this one again takes it.
        selection.m_everyone = 1;
        // Activation is what makes the page read the flag again; the assignment above stands in
        // for an edit made on another page.
        EXPECT_TRUE(page->OnActivatePage());
        EXPECT_TRUE(body.Everyone()->isChecked());
        EXPECT_FALSE(body.List()->isEnabled());
        EXPECT_EQ(Column0(body.Model()), Names{shown[0]});
    }
}

// Each page starts with all three names the engine has, so nothing is left to offer. Add is still
// enabled and answers with a message box.
TEST_F(SelectionPages, AddingWhenEverythingIsChosenSaysSoAndAddsNothing) {
    for (const PageKind& kind : kPages) {
        SCOPED_TRACE(kind.name);
        CUsersAndGroups selection(0);
        for (const char* name :
             kind.users ? std::vector{"cy", "ann", "Bob"} : std::vector{"ops", "Crew", "sales"})
            Side(selection, kind.users).AddGroup(name);
        // Taken from the collection and not from the rows, so a change in the order of the names
        // would show as well.
        const Names before = Side(selection, kind.users).GetNames();
        std::unique_ptr<CPropertyPage> page = kind.make(selection, *m_connection);
        page->Create();
        page->show();
        CSelectionPageBody& body = kind.body(*page);
        // Must exist before the click, because the box runs its own event loop inside click(). No
        // step is queued, as only the text is of interest.
        ModalDriver driver;
        body.AddButton()->click();
        // Compares the whole list of boxes, so a second box or the wrong side's message fails too.
        EXPECT_EQ(driver.BoxTexts(),
                  Names{kind.users ? trevallo::kNoUsersToSelect : trevallo::kNoGroupsToSelect});
        EXPECT_EQ(Side(selection, kind.users).GetNames(), before);
        EXPECT_EQ(body.Model().rowCount(), 3);
    }
}

// Starts with one name chosen on each page, adds the two others through the dialog, and compares
// what was offered, what was stored and what is shown.
TEST_F(SelectionPages, AddTakesTheChosenNamesOfThoseNotYetChosen) {
    for (const PageKind& kind : kPages) {
        SCOPED_TRACE(kind.name);
        CUsersAndGroups selection(0);
        Side(selection, kind.users).AddGroup(kind.users ? "Bob" : "Crew");
        std::unique_ptr<CPropertyPage> page = kind.make(selection, *m_connection);
        page->Create();
        page->show();
        CSelectionPageBody& body = kind.body(*page);
        // Filled while the dialog is open and compared after the click has returned.
        Names offered;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CSelectNamesDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            offered = Column0(dialog->List()->Model());
            // Selected as 1 then 0, yet the names are expected in list order: ann before cy, ops
            // before sales.
            SelectRows(*dialog->List(), {1, 0});
            dialog->accept();
        });
        body.AddButton()->click();
        // Proves that the dialog came up and the queued step ran; otherwise the checks below would
        // speak of an untouched page.
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(offered, kind.users ? (Names{"ann", "cy"}) : (Names{"ops", "sales"}));
        // New names go after those already there, so Bob stays first in the selection while the
        // list shows ann, Bob, cy.
        EXPECT_EQ(Side(selection, kind.users).GetNames(),
                  kind.users ? (Names{"Bob", "ann", "cy"}) : (Names{"Crew", "ops", "sales"}));
        EXPECT_EQ(Column0(body.Model()),
                  kind.users ? (Names{"ann", "Bob", "cy"}) : (Names{"Crew", "ops", "sales"}));
    }
}

// Three rows chosen out of order come back in the order the list shows, here by description.
TEST_F(SelectionPages, SelectGroupsReturnsTheChosenNamesInListOrder) {
    CSelectGroupsDlg dialog(*m_connection, {});
    // Sorts by description through the header's signal, which needs no mouse or visible header:
    // ops, Crew, sales.
    emit dialog.List()->header()->sectionClicked(1);
    ModalDriver driver;
    driver.Then([&](QWidget*) {
        // Selected as sales, ops, Crew; a result built in selection order would give exactly that.
        SelectRows(*dialog.List(), {2, 0, 1});
        dialog.accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result(), (Names{"ops", "Crew", "sales"}));
}

// A double click takes the rows chosen; what is left out is not offered.
TEST_F(SelectionPages, SelectUsersLeavesOutAndTakesADoubleClick) {
    // Names left out are matched with case: "cy" drops its user, but "ANN" does not drop ann.
    CSelectUsersDlg dialog(*m_connection, {"cy", "ANN"});
    ModalDriver driver;
    driver.Then([&](QWidget*) {
        QModelIndex bob = dialog.List()->model()->index(1, 0);
        // Emitting the signal selects nothing by itself, and the dialog returns the selected rows,
        // so the row is selected first.
        SelectRows(*dialog.List(), {1});
        emit dialog.List()->doubleClicked(bob);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(Column0(dialog.List()->Model()), (Names{"ann", "Bob"}));
    EXPECT_EQ(dialog.Result(), Names{"Bob"});
}

// Header clicks in order and the list after each: ties broken by the key, case ignored.
TEST_F(SelectionPages, PickListsSortWithoutCase) {
    CSelectUsersDlg users(*m_connection, {});
    CSelectGroupsDlg groups(*m_connection, {});
    struct Step {
        CSelectNamesDlg* dialog;
        int click;  // -1: as opened
        // Each order depends on the step before it for the same dialog: a new column starts
        // ascending and a repeated click reverses it. For users, column 1 gives cy, ann, Bob and
        // then Bob, ann, cy, so the tied pair turns round too; column 2 next starts ascending
        // again.
        Names order;
    } steps[] = {
        {&users, -1, {"ann", "Bob", "cy"}},     {&users, 0, {"cy", "Bob", "ann"}},
        {&users, 1, {"cy", "ann", "Bob"}},      {&users, 1, {"Bob", "ann", "cy"}},
        {&users, 2, {"Bob", "ann", "cy"}},      {&groups, -1, {"Crew", "ops", "sales"}},
        {&groups, 1, {"ops", "Crew", "sales"}}, {&groups, 1, {"sales", "Crew", "ops"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dialog->windowTitle().toStdString() + " column " + std::to_string(step.click));
        // The -1 steps skip the signal and check the order in which the dialog opens, ascending by
        // the first column.
        if (step.click >= 0) emit step.dialog->List()->header()->sectionClicked(step.click);
        EXPECT_EQ(Column0(step.dialog->List()->Model()), step.order);
    }
}

TEST_F(SelectionPages, SheetOpensOnThePageLeftLastAndKeepsItsWidths) {
    CUsersAndGroups selection(1);
    selection.m_users.AddGroup("ann");
    selection.m_users.AddGroup("cy");
    selection.m_groups.AddGroup("sales");
    {
        CUsersAndGroupsDlg sheet(selection, *m_connection, 5028, "Apply Filter To", "Filter");
        EXPECT_EQ(sheet.Button(QDialogButtonBox::Apply), nullptr);
        EXPECT_NE(sheet.Button(QDialogButtonBox::Help), nullptr);
        sheet.show();
        // The page is activated explicitly, so the test does not depend on which page the sheet
        // would open on.
        ASSERT_TRUE(sheet.SetActivePage(0));
        // Cleared on the groups page, seen on the users page when it comes back.
        ASSERT_TRUE(sheet.SetActivePage(1));
        // The click changes only m_everyone in the shared selection; the users page catches up
        // when it is activated below.
        sheet.GroupsTab()->Body().Everyone()->click();
        ASSERT_TRUE(sheet.SetActivePage(0));
        EXPECT_FALSE(sheet.UsersTab()->Body().Everyone()->isChecked());
        EXPECT_TRUE(sheet.UsersTab()->Body().List()->isEnabled());
        EXPECT_TRUE(sheet.UsersTab()->Body().List()->isVisible());
        sheet.resize(460, 380);
        ASSERT_TRUE(sheet.grab().save("BFTrevallo-users-and-groups.png"));
        // Leaves the groups page in front, which is the index the second sheet is expected to open
        // on.
        ASSERT_TRUE(sheet.SetActivePage(1));
        // Resized while its page is behind the other, so the widths must be stored for pages that
        // are not in front as well.
        sheet.UsersTab()->Body().List()->header()->resizeSection(0, 93);
        sheet.reject();
    }
    // Rejecting the sheet does not put the flag back: the edits went straight into the caller's
    // selection.
    EXPECT_EQ(selection.m_everyone, 0);
    // Read after the sheet is destroyed. The fallback of 0 makes a width that was never stored
    // fail the check.
    EXPECT_EQ(trevallo::Section("Users Tab List").GetInt("Column 0", 0), 93);
    // This column and the groups column below were not resized, so these are the widths the lists
    // start with.
    EXPECT_EQ(trevallo::Section("Users Tab List").GetInt("Column 2", 0), 125);
    EXPECT_EQ(trevallo::Section("Allow Groups List").GetInt("Column 1", 0), 215);

    CUsersAndGroupsDlg again(selection, *m_connection, 5028, "Apply Filter To", "Filter");
    again.show();
    EXPECT_EQ(again.GetActiveIndex(), 1);
    EXPECT_EQ(again.UsersTab()->Body().List(), nullptr);  // not shown yet: not made
    again.reject();
}

// In the tree of pages: the groups page clears "Everyone" and the users page, chosen in the tree,
// shows its list ready to edit.
TEST_F(SelectionPages, TreeHostedPagesShareTheEveryoneFlag) {
    CUsersAndGroups selection(1);
    selection.m_users.AddGroup("Bob");
    CPrefsTreeDlg dialog;
    auto* users = new CUsersPage(selection, *m_connection);
    auto* groups = new CGroupsPage(selection, *m_connection);
    // The pages are created with new and handed over here; the test keeps plain pointers for
    // looking at them and deletes neither.
    dialog.AddPage(users);
    dialog.AddPage(groups);
    dialog.show();
    // The tree switches pages with a delay, so every choice is followed by a wait for CurrentPage
    // before the page is examined.
    ASSERT_TRUE(WaitFor([&] { return dialog.CurrentPage() == 0; }));
    EXPECT_FALSE(users->Body().List()->isEnabled());
    // Top-level items follow the order of the AddPage calls, so item 1 is the groups page.
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(1));
    ASSERT_TRUE(WaitFor([&] { return dialog.CurrentPage() == 1; }));
    groups->Body().Everyone()->click();
    EXPECT_TRUE(groups->Body().AddButton()->isVisible());
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
    ASSERT_TRUE(WaitFor([&] { return dialog.CurrentPage() == 0; }));
    EXPECT_FALSE(users->Body().Everyone()->isChecked());
    EXPECT_TRUE(users->Body().List()->isEnabled());
    EXPECT_TRUE(users->Body().List()->isVisible());
    EXPECT_EQ(Column0(users->Body().Model()), Names{"Bob"});
    EXPECT_EQ(dialog.Tree()->topLevelItem(0)->text(0), "Users");
    dialog.reject();
}

// F1 in a pick dialog and the sheet's Help button (for the page in front) open their own topics.
TEST_F(SelectionPages, HelpShowsTheTopicOfTheDialogOrPageInFront) {
    std::vector<int64_t> asked;
    CHelpSeam seam;
    // Records the topic numbers instead of opening a viewer, so the order of requests can be
    // compared at the end.
    seam.SetViewer([&](CHelpSeam::Request, int64_t context) { asked.push_back(context); });
    CHelpSeam::SetProgram(&seam);
    CSelectUsersDlg users(*m_connection, {});
    CSelectGroupsDlg groups(*m_connection, {});
    // The casts give the two dialogs a common pointer type, without which the braced list would
    // not compile.
    for (QDialog* dialog : {static_cast<QDialog*>(&users), static_cast<QDialog*>(&groups)}) {
        dialog->show();
        QTest::keyClick(dialog, Qt::Key_F1);
    }
    CUsersAndGroups selection(1);
    CUsersAndGroupsDlg sheet(selection, *m_connection, 5028, "Apply Filter To", "Filter");
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    sheet.Button(QDialogButtonBox::Help)->click();
    ASSERT_TRUE(sheet.SetActivePage(1));
    sheet.Button(QDialogButtonBox::Help)->click();
    // The program-wide pointer refers to a local object, so it is cleared before that object goes
    // out of scope.
    CHelpSeam::SetProgram(nullptr);
    EXPECT_EQ(asked, (std::vector<int64_t>{help_id::kSelectUsers, help_id::kSelectGroups, help_id::kUsersPage,
                                           help_id::kGroupsPage}));
}

// A name listed twice shows one row; removing rows takes one entry per row, and the page opened
// again still shows what is left.
TEST_F(SelectionPages, RemovingRowsTakesEachNameOnce) {
    CUsersAndGroups selection(0);
    // Stored as sales, ops, sales, Crew: four entries that show as three rows.
    for (const char* name : {"sales", "ops", "sales", "Crew"})
        selection.m_groups.AddGroup(name);
    {
        CGroupsTab page(selection, *m_connection);
        page.Create();
        EXPECT_EQ(Column0(page.Body().Model()), (Names{"Crew", "ops", "sales"}));
        // Rows 1 and 2 are ops and sales. Removing them takes ops and one of the two sales
        // entries, which leaves sales and Crew.
        SelectRows(*page.Body().List(), {1, 2});
        page.Body().RemoveButton()->click();
        EXPECT_EQ(selection.m_groups.GetNames(), (Names{"sales", "Crew"}));
    }
    // Built over the same selection once the first page is gone, so its rows can come only from
    // the names left there.
    CGroupsTab again(selection, *m_connection);
    again.Create();
    EXPECT_EQ(Column0(again.Body().Model()), (Names{"Crew", "sales"}));
}

}  // namespace
