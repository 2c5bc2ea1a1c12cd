/*
 * Checks a sorted table of records and the list widget that shows it. GroupsModel supplies text
 * and comparison functions for user groups, and Fill adds four groups whose names and descriptions
 * differ in case. The model tests work on order and copies alone; the widget tests add header
 * clicks, selection, stored column widths and key signals. Creating a list resets its model to
 * column 0 ascending, so row numbers used after that refer to name order.
 */
#include "ui/DialogList.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <strings.h>

#include "shared/records/UserGroup.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/core/DialogListModel.h"

namespace {

constexpr uint32_t kReversed = CDialogListModel::kReversed;

CUserGroup Group(const char* name, const char* description) {
    CUserGroup group;
    group.m_name = name;
    group.m_description = description;
    return group;
}

// The groups list as a page gives it: by name, or by description then name, ignoring case.
std::unique_ptr<CDialogListModel> GroupsModel() {
    auto text = [](const CDVObject& record, int column) {
        // The cast is unchecked, so a model made here must be given nothing but CUserGroup
        // records.
        const auto& group = static_cast<const CUserGroup&>(record);
        return QString::fromStdString(column == 0 ? group.m_name : group.m_description);
    };
    auto compare = [](const CDVObject& a, const CDVObject& b, int column) {
        const auto& x = static_cast<const CUserGroup&>(a);
        const auto& y = static_cast<const CUserGroup&>(b);
        // Column 0 leaves order at 0 and falls through to the names. Column 1 does so only for
        // equal descriptions: Admins comes before crew because both are on floor one.
        int order = column == 1 ? strcasecmp(x.m_description.c_str(), y.m_description.c_str()) : 0;
        return order ? order : strcasecmp(x.m_name.c_str(), y.m_name.c_str());
    };
    return std::make_unique<CDialogListModel>(
        std::vector<CDialogListModel::Column>{{"Name", 125}, {"Description", 195}}, text, compare);
}

std::vector<std::string> Names(const CDialogListModel& model) {
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.RecordAs<CUserGroup>(row).m_name);
    return names;
}

void Fill(CDialogListModel& model) {
    for (const CUserGroup& group : {Group("sales", "Floor two"), Group("Admins", "floor one"),
                                    Group("crew", "floor one"), Group("Bar", "")})
        model.Add(group);
}

TEST(DialogListModelTest, RowsHoldCopiesInOrder) {
    auto model = GroupsModel();
    CUserGroup group = Group("zeta", "last");
    model->Add(group);
    Fill(*model);
    // The model holds its own copy, so the row must still read zeta.
    group.m_name = "changed";
    EXPECT_EQ(Names(*model), (std::vector<std::string>{"Admins", "Bar", "crew", "sales", "zeta"}));
    EXPECT_NE(&model->Record(4), &group);
    // The copy is a different object but keeps the id of the record it was made from.
    EXPECT_EQ(model->Record(4).GetId(), group.GetId());
    EXPECT_EQ(model->data(model->index(4, 1), Qt::DisplayRole).toString(), "last");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Description");
    model->Remove(0);
    model->Remove(17);  // no such row: nothing happens
    EXPECT_EQ(Names(*model), (std::vector<std::string>{"Bar", "crew", "sales", "zeta"}));
}

// The sort parameter after each header click, and the order it gives.
TEST(DialogListModelTest, HeaderClicksSortAndReverse) {
    auto model = GroupsModel();
    Fill(*model);
    // The steps build on one another. The model starts at column 0 ascending, so the first click
    // there already reverses it; a click on another column starts ascending, and a second click on
    // that one reverses.
    struct Step {
        int click;
        uint32_t parameter;
        std::vector<std::string> names;
    } steps[] = {
        {0, 0 | kReversed, {"sales", "crew", "Bar", "Admins"}},
        {0, 0, {"Admins", "Bar", "crew", "sales"}},
        {1, 1, {"Bar", "Admins", "crew", "sales"}},
        {1, 1 | kReversed, {"sales", "crew", "Admins", "Bar"}},
        {0, 0, {"Admins", "Bar", "crew", "sales"}},
    };
    EXPECT_EQ(model->SortParameter(), 0u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.parameter);
        model->SortOnClick(step.click);
        EXPECT_EQ(model->SortParameter(), step.parameter);
        EXPECT_EQ(Names(*model), step.names);
    }
    // A row added later goes to its place in the current order.
    model->SortBy(1 | kReversed);
    // Ignoring case, floor three sorts between floor one and floor two, so in descending order
    // Doors lands right after sales. Reversal also flips the name order among equal descriptions,
    // hence crew before Admins.
    model->Add(Group("Doors", "floor three"));
    EXPECT_EQ(Names(*model), (std::vector<std::string>{"sales", "Doors", "crew", "Admins", "Bar"}));
}

// Members are built in this order and destroyed in reverse, so root exists before the section and
// outlasts it. The model belongs to the fixture and thus outlives the lists that the tests create
// on it.
class DialogListTest : public ::testing::Test {
  protected:
    TempRoot root;
    CRegistrySection section{Hive::CurrentUser, "Software\\Test\\Select Group Dialog Groups List"};
    std::unique_ptr<CDialogListModel> model = GroupsModel();
};

TEST_F(DialogListTest, ArrowFollowsTheSortedColumn) {
    Fill(*model);
    // Leaves the model on another column, so that the reset by the new list can be seen.
    model->SortOnClick(1);
    CDialogList list(*model, section, 48, QIcon());
    QHeaderView* header = list.header();
    // A new list starts by column 0 ascending.
    EXPECT_EQ(model->SortParameter(), 0u);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    list.show();
    for (auto [column, order] :
         {std::pair{1, Qt::AscendingOrder}, {1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}}) {
        // Clicks go to the viewport, the child widget that receives a header's mouse events, at a
        // point 5 pixels inside the column and halfway down.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          {header->sectionViewportPosition(column) + 5, header->height() / 2});
        EXPECT_EQ(header->sortIndicatorSection(), column);
        EXPECT_EQ(header->sortIndicatorOrder(), order);
        EXPECT_EQ(model->SortParameter(),
                  static_cast<uint32_t>(column) | (order == Qt::DescendingOrder ? kReversed : 0));
    }
    // The program's list style: full-row selection and movable columns from bits 0x20 and 0x10.
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(header->sectionsMovable());
    auto plainModel = GroupsModel();
    // The 48 used above is 0x30, so both bits were set; a style of 0 has neither.
    CDialogList plain(*plainModel, section, 0, QIcon());
    EXPECT_EQ(plain.selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(plain.header()->sectionsMovable());
}

TEST_F(DialogListTest, SelectionFollowsItsRowsWhenSorted) {
    Fill(*model);
    CDialogList list(*model, section, 48, QIcon());
    list.selectionModel()->select(model->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);  // "Bar"
    list.selectionModel()->select(model->index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // In name order rows 1 and 3 are Bar and sales. Reversed, sales is row 0 and Bar row 2; a
    // selection that stayed at its positions would give crew and Admins instead.
    model->SortOnClick(0);
    std::vector<std::string> selected;
    for (int row : list.SelectedRows())
        selected.push_back(model->RecordAs<CUserGroup>(row).m_name);
    EXPECT_EQ(selected, (std::vector<std::string>{"sales", "Bar"}));
}

TEST_F(DialogListTest, WidthsAreStoredUnderTheListsName) {
    {
        // The inner block destroys the list before the section is read, so the check does not
        // depend on the widths being stored any earlier.
        CDialogList list(*model, section, 48, QIcon());
        EXPECT_EQ(list.header()->sectionSize(0), 125);
        EXPECT_EQ(list.header()->sectionSize(1), 195);
        list.header()->resizeSection(1, 77);
    }
    // The untouched column is stored as well, with its initial width.
    EXPECT_EQ(section.GetInt("Column 0", -1), 125);
    EXPECT_EQ(section.GetInt("Column 1", -1), 77);
    CRegistrySection other(Hive::CurrentUser, "Software\\Test\\Users Tab List");
    // The fallback of -1 coming back means that nothing was stored under the other list's name.
    EXPECT_EQ(other.GetInt("Column 1", -1), -1);
    CDialogList again(*model, section, 48, QIcon());
    EXPECT_EQ(again.header()->sectionSize(0), 125);
    // The stored 77 wins over the model's initial 195.
    EXPECT_EQ(again.header()->sectionSize(1), 77);
}

TEST_F(DialogListTest, DeleteAndEnterAreSignals) {
    Fill(*model);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    CDialogList list(*model, section, 48, QIcon(picture));
    // The icon given to the list reaches the model, which offers it in column 0 only.
    EXPECT_TRUE(model->data(model->index(2, 0), Qt::DecorationRole).canConvert<QIcon>());
    EXPECT_FALSE(model->data(model->index(2, 1), Qt::DecorationRole).isValid());
    list.show();
    list.setCurrentIndex(model->index(1, 0));
    QSignalSpy deletes(&list, &CDialogList::deletePressed);
    QSignalSpy enters(&list, &CDialogList::enterPressed);
    QTest::keyClick(&list, Qt::Key_Delete);
    QTest::keyClick(&list, Qt::Key_Return);
    // Qt reports the keypad's Enter as a different key from Return; both must raise enterPressed,
    // hence the count of 2.
    QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
    // Ordinary navigation must still work: the current row goes from 1 to 2, which also shows that
    // the earlier keys did not move it.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(enters.count(), 2);
    EXPECT_EQ(list.currentIndex().row(), 2);
    EXPECT_EQ(model->rowCount(), 4);  // the page decides what Delete removes
}

}  // namespace
