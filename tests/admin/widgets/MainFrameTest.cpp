/*
 * Checks the main window while no engine is connected: its title, command images, saved layout,
 * customisable tool bar and the About box. The fixture holds the app, the document and the start
 * setting, and the tests build their frames on top of these. What must survive a run is tested by
 * ending one frame and building a second from the same stored settings, which is why the first
 * frame lives in an inner block.
 */
#include "admin/widgets/MainFrame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <QSplitter>
#include <QToolBar>
#include <map>

#include "admin/core/ServerConnections.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/AboutBox.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/FlatToolBar.h"
#include "admin/widgets/ServerTreeView.h"
#include "admin/widgets/TrevalloView.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using widgettest::WaitFor;

// A frame that stays disconnected ("When Starting" 2).
class MainFrameTest : public ::testing::Test {
  protected:
    // The body runs after the members below are constructed, so the setting is written once the
    // app exists but before a test body builds its frame.
    MainFrameTest() { trevallo::Section("Setup").SetInt("When Starting", 2); }

    // Declared first, so it is constructed before the app and the document and destroyed after
    // them.
    TempRoot m_root;
    CTrevalloApp m_app{"/opt/quobrel/BFTrevallo", ""};
    CTrevalloDoc m_document;
};

TEST_F(MainFrameTest, TitleFollowsTheServerNameFirstSetting) {
    CMainFrame frame(m_app, m_document);
    EXPECT_EQ(frame.windowTitle(), "Brackenfold - Not Connected");
    trevallo::Section("View").SetInt("ShowServerNameFirst", 1);
    trevallo::Section("Setup").SetText("Special Edition Name", "Lab");
    // The title is compared only after this call: setting the same null connection again makes the
    // frame build its title from the changed settings.
    frame.SetCurrentConnection(nullptr);
    EXPECT_EQ(frame.windowTitle(), "Not Connected - Brackenfold Lab");
}

TEST_F(MainFrameTest, ToolbarAndMenusShowTheCommandImages) {
    CMainFrame frame(m_app, m_document);
    QToolBar* toolBar = frame.findChild<QToolBar*>();
    ASSERT_NE(toolBar, nullptr);
    std::vector<int32_t> buttons;
    // Separators are skipped, so the comparison covers the commands and their order but not the
    // grouping.
    for (QAction* action : toolBar->actions())
        if (!action->isSeparator()) buttons.push_back(action->data().toInt());
    EXPECT_EQ(buttons, (std::vector<int32_t>{cmd::kConnect, cmd::kDisconnect, cmd::kEdit, cmd::kNew,
                                             cmd::kDelete, cmd::kOptions, cmd::kHelpTopics, cmd::kOverview,
                                             cmd::kHelpSelected, cmd::kAbout}));
    // Exit has no button, yet its menu item shows its image.
    QAction* exit = frame.Action(cmd::kExit);
    QMenu* file = qobject_cast<QMenu*>(exit->parent());
    ASSERT_NE(file, nullptr);
    // Emitted by hand so that whatever is connected to the signal runs without a popup opening.
    emit file->aboutToShow();
    EXPECT_FALSE(exit->icon().isNull());
    EXPECT_FALSE(frame.Action(cmd::kConnect)->icon().isNull());
    EXPECT_FALSE(frame.Action(cmd::kDisconnect)->isEnabled());
    EXPECT_FALSE(frame.Action(cmd::kNew)->isEnabled());
}

TEST_F(MainFrameTest, ShowsEmptyPaneAndKeepsItsLayoutAcrossRuns) {
    int treeWidth = 0;
    {
        CMainFrame frame(m_app, m_document);
        frame.Start();
        // A node type without a view of its own shows the empty view.
        frame.ShowItemView(9999, nullptr);
        // Dereferencing the pane compares its exact runtime type, so a class derived from the
        // empty view would fail.
        EXPECT_EQ(typeid(*frame.RightPane()), typeid(CDVTrevalloView));
        EXPECT_TRUE(frame.Connections().Connections().empty());
        frame.setGeometry(40, 50, 700, 500);
        frame.findChild<QToolBar*>()->hide();
        // Applies the space freed by the hidden tool bar now, before the splitter is given its
        // sizes.
        frame.layout()->activate();
        QSplitter* splitter = frame.findChild<QSplitter*>();
        splitter->setSizes({260, 400});
        // Read back instead of assuming 260: QSplitter spreads the space it has over its panes,
        // and the request adds up to 660 in a frame 700 wide.
        treeWidth = splitter->sizes().value(0);
        EXPECT_NE(treeWidth, 200);
        frame.close();
    }
    CRegistrySection view = trevallo::Section("View");
    EXPECT_EQ(view.GetInt("SplitterColumnWidth1", 0), treeWidth);
    // The fallback 1 differs from the expected 0, so an entry that was never written fails the
    // check.
    EXPECT_EQ(view.GetInt("ToolBarVisible", 1), 0);
    EXPECT_EQ(view.GetInt("Show Max", 1), 0);
    CRegistrySection position = trevallo::Section("Position");
    // Right is stored as an exclusive edge: with Left at 40 it is 740, where QRect::right() would
    // give 739.
    EXPECT_EQ(position.GetInt("Right", 0) - position.GetInt("Left", 0), 700);
    EXPECT_EQ(position.GetInt("Bottom", 0) - position.GetInt("Top", 0), 500);

    CMainFrame again(m_app, m_document);
    again.Start();
    EXPECT_EQ(again.size(), QSize(700, 500));
    EXPECT_EQ(again.findChild<QSplitter*>()->sizes().value(0), treeWidth);
}

std::vector<int32_t> Commands(const CFlatToolBar& bar) {
    // Zero entries are not commands; dropping them from this local copy leaves the buttons in
    // order.
    std::vector<int32_t> commands = bar.Layout();
    std::erase(commands, 0);
    return commands;
}

// The customise dialog: a button taken off stays off in the next run; About stays; Reset brings back
// every button but Exit.
TEST_F(MainFrameTest, CustomizedToolbarIsKeptAndResets) {
    const std::vector<int32_t> all = {cmd::kConnect,      cmd::kDisconnect, cmd::kEdit,       cmd::kNew,
                                      cmd::kDelete,       cmd::kOptions,    cmd::kHelpTopics, cmd::kOverview,
                                      cmd::kHelpSelected, cmd::kAbout};
    // Without a list the map stays empty, so the count checks fail before a row is used. The
    // pointers belong to the dialog's list and must not outlive it.
    auto rows = [](QWidget* modal) {
        std::map<QString, QListWidgetItem*> byText;
        QListWidget* list = modal->findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i)
            byText[list->item(i)->text()] = list->item(i);
        return byText;
    };
    {
        CMainFrame frame(m_app, m_document);
        EXPECT_EQ(Commands(*frame.ToolBar()), all);
        widgettest::ModalDriver driver;
        // Queued before Customize() opens the dialog. A failed ASSERT leaves only this step, not
        // the whole test.
        driver.Then([&](QWidget* modal) {
            auto byText = rows(modal);
            ASSERT_TRUE(byText.count("New"));
            ASSERT_TRUE(byText.count("About Brackenfold Trevallo"));
            EXPECT_FALSE(byText["About Brackenfold Trevallo"]->flags() & Qt::ItemIsUserCheckable);
            EXPECT_TRUE(byText["New"]->flags() & Qt::ItemIsUserCheckable);
            EXPECT_FALSE(byText.count("Exit"));
            byText["New"]->setCheckState(Qt::Unchecked);
            static_cast<QDialog*>(modal)->accept();
        });
        frame.ToolBar()->Customize();
        EXPECT_TRUE(driver.Done());
    }
    std::vector<int32_t> withoutNew = all;
    std::erase(withoutNew, cmd::kNew);
    // Built after the first frame is gone, so the missing button has to come from the stored
    // layout.
    CMainFrame again(m_app, m_document);
    EXPECT_EQ(Commands(*again.ToolBar()), withoutNew);

    widgettest::ModalDriver driver;
    driver.Then([](QWidget* modal) {
        QPushButton* reset = nullptr;
        // Button text keeps its mnemonic ampersand, so the search has to include it.
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text() == "&Reset") reset = b;
        ASSERT_NE(reset, nullptr);
        reset->click();
        static_cast<QDialog*>(modal)->accept();
    });
    again.ToolBar()->Customize();
    EXPECT_EQ(Commands(*again.ToolBar()), all);

    again.ToolBar()->SetFlat(false);
    for (QToolButton* button : again.ToolBar()->findChildren<QToolButton*>())
        EXPECT_FALSE(button->autoRaise());
}

TEST_F(MainFrameTest, AboutBoxNamesTheEngineVersionOrNone) {
    // The boxes are never shown; the label is already filled when the constructor returns.
    CAboutBox none("");
    EXPECT_EQ(none.EngineVersionLabel()->text(), "Not Connected");
    CAboutBox connected("1.0.0.1");
    EXPECT_EQ(connected.EngineVersionLabel()->text(), "Engine Version: 1.0.0.1");
}

}  // namespace
