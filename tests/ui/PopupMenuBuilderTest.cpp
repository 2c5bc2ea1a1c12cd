/*
 * Checks how a list of command entries turns into a QMenu. Entries are added with a command, a
 * string id, flags and sometimes a text of their own; Build makes the actions, which are compared
 * one by one with a table of expected marks. The builder keeps its entries after a build, so it
 * can make a second menu until it is emptied.
 */
#include "ui/PopupMenuBuilder.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QMenu>

#include "platform/StringTable.h"
#include "tests/ui/QtTestApp.h"
#include "ui/MenuFlags.h"

namespace {

using namespace menuflags;

// Ids for entries that bring no text; an entry's own text wins over its id, as "Own text" does
// over 9002.
const StringTableEntry kStrings[] = {{9001, "&Properties..."}, {9002, "&Reset"}};

struct Expect {
    bool separator;
    const char* text;
    int32_t command;
    bool enabled, checkable, checked, radio, isDefault;
};

TEST(PopupMenuBuilderTest, ItemsBecomeActionsWithTheirMarks) {
    RegisterStrings(kStrings);
    CPopupMenuBuilder builder;
    builder.AddTail(1336, 9001, kDefault);
    // Two ways to a separator: command -1 here, and the kSeparator flag further down, which wins
    // over the command 1044.
    builder.AddTail(-1, 0);
    builder.AddTail(1039, 9002, kGrayed);
    builder.AddTail(1040, 9002, kDisabled, "Own text");
    builder.AddTail(1041, 0, kChecked, "Checked");
    builder.AddTail(1042, 0, static_cast<int32_t>(kRadioChecked), "Radio on");
    builder.AddTail(1043, 0, kRadioCheck, "Radio off");
    builder.AddTail(1044, 0, kSeparator);
    builder.AddTail(1045, 0, 0, "Plain");

    const Expect expected[] = {
        {false, "&Properties...", 1336, true, false, false, false, true},
        {true, "", 0, true, false, false, false, false},
        {false, "&Reset", 1039, false, false, false, false, false},
        {false, "Own text", 1040, false, false, false, false, false},
        {false, "Checked", 1041, true, true, true, false, false},
        {false, "Radio on", 1042, true, true, true, true, false},
        {false, "Radio off", 1043, true, true, false, true, false},
        {true, "", 0, true, false, false, false, false},
        {false, "Plain", 1045, true, false, false, false, false},
    };

    QWidget owner;
    std::unique_ptr<QMenu> menu = builder.Build(&owner);
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Expect& e = expected[i];
        QAction* a = actions[i];
        EXPECT_EQ(a->isSeparator(), e.separator);
        // For a separator the rest of the row is filler and is not compared.
        if (e.separator) continue;
        EXPECT_EQ(a->text().toStdString(), e.text);
        EXPECT_EQ(CommandOf(a), e.command);
        EXPECT_EQ(a->isEnabled(), e.enabled);
        EXPECT_EQ(a->isCheckable(), e.checkable);
        EXPECT_EQ(a->isChecked(), e.checked);
        // Radio marks are recognised by an exclusive action group, which a plain check mark lacks.
        EXPECT_EQ(a->actionGroup() != nullptr && a->actionGroup()->isExclusive(), e.radio);
        EXPECT_EQ(menu->defaultAction() == a, e.isDefault);
    }
    EXPECT_EQ(CommandOf(nullptr), 0);
}

TEST(PopupMenuBuilderTest, BuildingTwiceGivesTheSameMenuAndRemoveAllEmptiesIt) {
    CPopupMenuBuilder builder;
    builder.Add({7, 0, 0, "Seven"});
    // Without an owner, the unique_ptr alone deletes the menu. Both menus exist together, so the
    // second build must leave the first intact.
    std::unique_ptr<QMenu> first = builder.Build(nullptr);
    std::unique_ptr<QMenu> second = builder.Build(nullptr);
    ASSERT_EQ(first->actions().size(), 1);
    ASSERT_EQ(second->actions().size(), 1);
    EXPECT_EQ(second->actions()[0]->text(), "Seven");
    builder.RemoveAll();
    EXPECT_TRUE(builder.Build(nullptr)->actions().isEmpty());
}

}  // namespace
