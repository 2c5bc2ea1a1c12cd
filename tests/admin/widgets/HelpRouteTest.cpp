// Help from every window goes through the program's one help seam, keys pressed as a person presses
// them: Shift+F1 shows the right pane's own topic from each view, F1 the finder; F1 on a dialog (and
// its Help button) the dialog's topic. Without a viewer the help commands are disabled.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "admin/core/HelpIds.h"
#include "admin/core/ItemTypes.h"
#include "admin/widgets/AboutBox.h"
#include "admin/widgets/AssumeUserDlg.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/FieldMappingDlg.h"
#include "admin/widgets/ImportUsersDlg.h"
#include "admin/widgets/UserDlg.h"
#include "shared/records/User.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "ui/DialogHelp.h"
#include "ui/core/HelpSeam.h"

namespace {

using namespace widgettest;
using Asked = std::vector<std::pair<CHelpSeam::Request, int64_t>>;
constexpr auto kContext = CHelpSeam::Request::kContext;
constexpr auto kFinder = CHelpSeam::Request::kFinder;

void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
}

void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == &window ? focused : &window, key, held);
}

// The action F1 runs in the window.
QAction* F1Action(QWidget& window) {
    for (QAction* action : window.actions())
        if (action->shortcut() == QKeySequence(Qt::Key_F1)) return action;
    return nullptr;
}

// The program's seam for one test: the app's, as main() sets it, recording what it is asked.
struct RecordedHelp {
    explicit RecordedHelp(CTrevalloApp& app) : seam(app.Help()) {
        CHelpSeam::SetProgram(&seam);
        seam.SetViewer(
            [this](CHelpSeam::Request request, int64_t context) { asked.emplace_back(request, context); });
    }
    ~RecordedHelp() {
        seam.SetViewer({});
        CHelpSeam::SetProgram(nullptr);
    }
    CHelpSeam& seam;
    Asked asked;
};

TEST(HelpRouteTest, EachViewsShiftF1ShowsItsOwnTopic) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Program program(engine.Port());
    RecordedHelp help(program.app);
    ASSERT_TRUE(program.LoggedIn());
    program.frame.Tree()->expandAll();
    Activate(program.frame);
    QAction* selected = program.frame.Action(cmd::kHelpSelected);

    struct Case {
        const char* node;
        int64_t topic;
    } cases[] = {
        {"Activity", help_id::kRequestsList},
        {"Current Users", help_id::kActiveClientsList},
        {"Performance", help_id::kPerformance},
        {"Prefetch", help_id::kPrefetchOptions},
        {"Login", help_id::kLogin},
        {"Users and Groups", help_id::kUserOptions},
        {"Monitor", help_id::kMonitor},
        {"Servers", help_id::kProxiesList},
        {"Storage", help_id::kCache},
        {"Administration", help_id::kConfigOptions},
        {"Dialer", help_id::kDialer},
        {"Filtering", help_id::kFiltering},
    };
    for (const Case& c : cases) {
        for (bool fromTree : {true, false}) {
            SCOPED_TRACE(std::string(c.node) + (fromTree ? " from the tree" : " from the pane"));
            program.Select(c.node);
            if (fromTree)
                program.frame.Tree()->setFocus();
            else
                program.frame.RightPane()->setFocus();
            ASSERT_TRUE(selected->isEnabled());
            help.asked.clear();
            Press(program.frame, Qt::Key_F1, Qt::ShiftModifier);
            Press(program.frame, Qt::Key_F1);
            EXPECT_EQ(help.asked, (Asked{{kContext, c.topic}, {kFinder, 0}}));
        }
    }

    // The store's folder view, which no node of this engine's tree shows.
    program.frame.ShowItemView(item_type::kStore, program.frame.Tree()->SelectedItem());
    help.asked.clear();
    Press(program.frame, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(help.asked, (Asked{{kContext, help_id::kStore}}));

    // A type without a view of its own shows the empty view: no topic of its own, yet the finder.
    program.Select("Monitor");
    program.frame.ShowItemView(0, program.frame.Tree()->SelectedItem());
    EXPECT_EQ(program.frame.RightPane()->HelpId(), 0);
    EXPECT_FALSE(selected->isEnabled());
    help.asked.clear();
    Press(program.frame, Qt::Key_F1, Qt::ShiftModifier);
    Press(program.frame, Qt::Key_F1);
    EXPECT_EQ(help.asked, (Asked{{kFinder, 0}}));
}

TEST(HelpRouteTest, F1OnADialogShowsItsTopic) {
    TempRoot root;
    CTrevalloApp app{"/opt/quobrel/BFTrevallo", ""};
    RecordedHelp help(app);
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", 1, "", ""}, "", "");
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> make;
        int64_t topic;
    } cases[] = {
        {"login", [&] { return std::make_unique<CEngineLoginDlg>(app); }, help_id::kEngineLogin},
        {"about", [] { return std::make_unique<CAboutBox>(""); }, help_id::kAboutBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QDialog> dialog = c.make();
        Activate(*dialog);
        ASSERT_NE(F1Action(*dialog), nullptr);
        EXPECT_TRUE(F1Action(*dialog)->isEnabled());
        help.asked.clear();
        Press(*dialog, Qt::Key_F1);
        EXPECT_EQ(help.asked, (Asked{{kContext, c.topic}}));
    }

    // The checked dialogs: F1 from their fields, and their Help buttons.
    Case checked[] = {
        {"import users",
         [&] { return std::make_unique<CImportUsersDlg>(root.Path() + "/none.csv", connection); },
         help_id::kImportUsers},
        {"field mapping", [] { return std::make_unique<CFieldMappingDlg>(0); }, help_id::kFieldMapping},
    };
    for (const Case& c : checked) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QDialog> dialog = c.make();
        Activate(*dialog);
        help.asked.clear();
        Press(*dialog, Qt::Key_F1);
        dynamic_cast<CCheckedDialog&>(*dialog).HelpButton()->click();
        EXPECT_EQ(help.asked, (Asked{{kContext, c.topic}, {kContext, c.topic}}));
    }

    // A dialog's Help button shows the same topic.
    QDialog withButton;
    auto* button = new QPushButton("&Help", &withButton);
    AddDialogHelp(withButton, help_id::kNewAdDate, button);
    EXPECT_TRUE(button->isEnabled());
    help.asked.clear();
    button->click();
    EXPECT_EQ(help.asked, (Asked{{kContext, help_id::kNewAdDate}}));
}

// The user sheet: F1 and the Help button show the topic of the page in front; the Assume User
// dialog its own.
TEST(HelpRouteTest, UserSheetShowsEachPagesTopic) {
    TempRoot root;
    CTrevalloApp app{"/opt/quobrel/BFTrevallo", ""};
    RecordedHelp help(app);
    CUser user;
    user.m_userId = "kay";
    CUserDlg sheet(nullptr, user);
    Activate(sheet);
    const int64_t topics[] = {help_id::kUserInfo, help_id::kUserAssume, help_id::kUserInGroups,
                              help_id::kUserAccounting, help_id::kUserAudit};
    QPushButton* button = sheet.Button(QDialogButtonBox::Help);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(sheet.SetActivePage(page));
        help.asked.clear();
        Press(sheet, Qt::Key_F1);
        button->click();
        EXPECT_EQ(help.asked, (Asked{{kContext, topics[page]}, {kContext, topics[page]}}));
    }
    sheet.hide();

    CUserAssume rule;
    CAssumeUserDlg assume(rule);
    assume.setWindowModality(Qt::NonModal);
    Activate(assume);
    help.asked.clear();
    Press(assume, Qt::Key_F1);
    EXPECT_EQ(help.asked, (Asked{{kContext, help_id::kAssumeUser}}));
}

// The program logged in to an engine of the test's own.
using HelpRouteOnEngine = widgettest::LoggedInProgram;

// Without a viewer, or without the program's seam at all, no window offers help.
TEST_F(HelpRouteOnEngine, WithoutAViewerHelpIsDisabled) {
    for (bool seam : {true, false}) {
        SCOPED_TRACE(seam ? "a seam without a viewer" : "no seam");
        CHelpSeam::SetProgram(seam ? &program.app.Help() : nullptr);
        program.Select("Performance");
        program.Select("Activity");
        for (int32_t command : {cmd::kHelpTopics, cmd::kOverview, cmd::kHelpSelected})
            EXPECT_FALSE(program.frame.Action(command)->isEnabled()) << command;

        CEngineLoginDlg login(program.app);
        CAboutBox about("");
        for (QDialog* dialog : std::initializer_list<QDialog*>{&login, &about}) {
            ASSERT_NE(F1Action(*dialog), nullptr);
            EXPECT_FALSE(F1Action(*dialog)->isEnabled());
        }
        QDialog withButton;
        auto* button = new QPushButton("&Help", &withButton);
        AddDialogHelp(withButton, help_id::kNewAdDate, button);
        EXPECT_FALSE(button->isEnabled());
    }
}

}  // namespace
