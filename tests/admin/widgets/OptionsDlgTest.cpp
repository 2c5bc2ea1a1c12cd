// View > Options in the program: the command is off while an engine's tree is being filled, counts
// out of range keep the sheet open and change nothing, OK stores every page and the frame, the tree
// and the lists follow, the sheet opens on the page last in front. Pictures of the four pages go
// to the working folder: BFTrevallo-options-general.png, -toolbar.png, -list.png, -charting.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "admin/core/ServerConnections.h"
#include "admin/core/ServerList.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/UpdateHints.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/FlatToolBar.h"
#include "admin/widgets/ItemListView.h"
#include "admin/widgets/MainFrame.h"
#include "admin/widgets/OptionsChartingPage.h"
#include "admin/widgets/OptionsDlg.h"
#include "admin/widgets/OptionsGeneralPage.h"
#include "admin/widgets/OptionsListPage.h"
#include "admin/widgets/OptionsToolbarPage.h"
#include "admin/widgets/ServerTreeView.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/platform/LoopbackPorts.h"
#include "ui/ColorButton.h"

namespace {

using trevallo::ChartColour;
using namespace widgettest;

// Page positions as SetActivePage and GetActiveIndex count them. They have to follow the order of
// the sheet's pages, and the names array in the picture test repeats the same order.
constexpr int kGeneral = 0, kToolbar = 1, kList = 2, kCharting = 3;

// A frame that stays disconnected ("When Starting" 2).
class OptionsDlgTest : public ::testing::Test {
  protected:
    // The members below are built before this body runs, so the setting is written with the
    // temporary root in place and before a test builds its frame.
    OptionsDlgTest() { trevallo::Section("Setup").SetInt("When Starting", 2); }

    // Opens the sheet from the View menu; `step` runs on it while it is open, out of the driver's
    // own turn, so the windows the step opens are answered by the driver's next steps.
    void RunSheet(CMainFrame& frame, ModalDriver::Step step) {
        // The driver's own step returns as soon as it has posted the real one, so Done() alone
        // does not tell that the step has run. That is why callers also wait until no modal window
        // is left. With the sheet as the timer's context, the posted step is dropped if the sheet
        // is destroyed first.
        m_driver.Then([step = std::move(step)](QWidget* modal) {
            QTimer::singleShot(0, modal, [step, modal] { step(modal); });
        });
        // The step is queued before this because a sheet that runs its own event loop holds
        // control here until it closes.
        frame.Action(cmd::kOptions)->trigger();
    }
    // Gives null when the modal window is something else, such as a message box; the steps check
    // for that before using it.
    static COptionsDlg* Sheet(QWidget* modal) { return dynamic_cast<COptionsDlg*>(modal); }

    // Declared first, so it is built before the application and the document and destroyed after
    // them.
    TempRoot m_root;
    ModalDriver m_driver;
    CTrevalloApp m_app{"/opt/quobrel/BFTrevallo", ""};
    CTrevalloDoc m_document;
};

// A peer that accepts but stays silent holds the program in its filling state for as long as the
// checks need; dropping the connection then ends that state.
TEST_F(OptionsDlgTest, CommandIsOffWhileAnEngineIsBeingFilled) {
    // A peer that takes the connection and never answers the login.
    QTcpServer silent;
    int port = 0;
    // Another process can take the candidate between the search and listen(), so a failed listen
    // tries again with a new one. After 20 failures port is still 0 and the assertion below stops
    // the test.
    for (int attempt = 0; attempt < 20 && !port; ++attempt) {
        int candidate = test::FreePortRun(1);
        if (silent.listen(QHostAddress::LocalHost, static_cast<quint16>(candidate))) port = candidate;
    }
    ASSERT_NE(port, 0);
    QTcpSocket* peer = nullptr;
    // The server owns the socket it hands out, so peer needs no delete and stays valid while
    // silent lives.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { peer = silent.nextPendingConnection(); });
    // Both settings are written before the frame starts: the list gets an engine to connect to,
    // and 0 replaces the fixture's 2, under which the frame would stay disconnected.
    CServerList::Load().Choose({"127.0.0.1", port, "", ""}, false);
    trevallo::Section("Setup").SetInt("When Starting", 0);

    CMainFrame frame(m_app, m_document);
    QAction* options = frame.Action(cmd::kOptions);
    EXPECT_TRUE(options->isEnabled());
    frame.Start();
    // Bytes from the program show that it has begun its login and now waits for an answer, so the
    // filling state holds through the checks below.
    ASSERT_TRUE(WaitFor([&] { return peer && peer->bytesAvailable() > 0; }));
    ASSERT_TRUE(frame.Connections().IsFilling());
    EXPECT_FALSE(options->isEnabled());
    // Triggering a disabled QAction does nothing. The events are processed afterwards so that a
    // sheet opened by a posted event would show up in the check.
    options->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the sheet opened while filling";

    // The engine goes away: the message is closed, the login asked for again is cancelled.
    peer->abort();
    ASSERT_TRUE(WaitFor([&] { return frame.Connections().Connections().empty(); }));
    // Waits instead of checking at once, as the command may come back on a later turn of the event
    // loop than the one that empties the connections.
    EXPECT_TRUE(WaitFor([&] { return options->isEnabled(); }));
}

// The sheet is built and shown directly, without the menu command, so accept() and SetActivePage()
// can be called in turn and their refusals looked at while it stays open.
TEST_F(OptionsDlgTest, CountsOutOfRangeKeepTheSheetOpenAndChangeNothing) {
    CMainFrame frame(m_app, m_document);
    std::vector<int32_t> hints;
    QObject::connect(&m_document, &CTrevalloDoc::updated, [&](int32_t hint) { hints.push_back(hint); });
    COptionsDlg sheet(frame.ToolBar(), m_document, &frame);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(kGeneral));
    EXPECT_EQ(sheet.windowTitle(), "Options");
    EXPECT_EQ(sheet.General()->RecentSize()->text(), "4");
    // A valid change beside the bad count: the check of ShowServerNameFirst at the end proves that
    // a refused OK stores none of the page.
    sheet.General()->ServerNameFirst()->setChecked(true);
    sheet.General()->RecentSize()->setText("17");
    // One for each refusal to come: OK with 17, leaving the page with 17, and OK with 2 cells.
    // They are queued beforehand because a message box holds control until it is closed.
    for (int box = 0; box < 3; ++box)
        m_driver.Then(ModalDriver::CloseBox);
    sheet.accept();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.GetActiveIndex(), kGeneral);
    EXPECT_EQ(sheet.focusWidget(), sheet.General()->RecentSize());
    // Nor may the page be left with it.
    EXPECT_FALSE(sheet.SetActivePage(kCharting));
    // 5 lies within 1 to 16, so the page may now be left. Leaving it stores nothing: "MRU Size"
    // still reads 4 at the end.
    sheet.General()->RecentSize()->setText("5");
    ASSERT_TRUE(sheet.SetActivePage(kCharting));
    sheet.Charting()->Defaults()->click();
    // One below the lowest count allowed, 3. The refusal puts the focus on this field, as it did
    // on the General page.
    sheet.Charting()->MaxCells()->setText("2");
    sheet.accept();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.focusWidget(), sheet.Charting()->MaxCells());
    sheet.reject();
    EXPECT_TRUE(m_driver.Done());
    EXPECT_EQ(m_driver.BoxTexts(), (std::vector<std::string>{"Please enter an integer between 1 and 16.",
                                                             "Please enter an integer between 1 and 16.",
                                                             "Please enter an integer between 3 and 15."}));
    EXPECT_EQ(trevallo::Section("Setup").GetInt("MRU Size", 4), 4);
    EXPECT_EQ(trevallo::ShowServerNameFirst(), 0);
    EXPECT_EQ(trevallo::MaxParetoCells(), 8);
    EXPECT_TRUE(hints.empty());
}

// The page in front is remembered even when the sheet is cancelled, while the ticked one-click
// choice is forgotten.
TEST_F(OptionsDlgTest, OpensOnThePageLastInFrontAndCancelKeepsTheSettings) {
    CMainFrame frame(m_app, m_document);
    RunSheet(frame, [&](QWidget* modal) {
        COptionsDlg* sheet = Sheet(modal);
        // A failed ASSERT in a step leaves the lambda, not the test, so this step would then not
        // close the sheet.
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(kList));
        sheet->List()->Activate(options::Activate::kOneClick)->setChecked(true);
        sheet->reject();
    });
    ASSERT_TRUE(WaitFor([&] { return m_driver.Done() && !QApplication::activeModalWidget(); }));
    // 48 is 0x30, the default list style; the 4 is present in the value read back whatever the
    // page stores, as the later tests show too.
    EXPECT_EQ(trevallo::ListStyle(), 48 | 4);
    RunSheet(frame, [&](QWidget* modal) {
        COptionsDlg* sheet = Sheet(modal);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetActiveIndex(), kList);
        EXPECT_TRUE(sheet->List()->Activate(options::Activate::kStandard)->isChecked());
        sheet->reject();
    });
    ASSERT_TRUE(WaitFor([&] { return m_driver.Done() && !QApplication::activeModalWidget(); }));
}

// The colour buttons open the colour dialog; a system colour's button is off while its box is ticked.
TEST_F(OptionsDlgTest, ChartingColoursComeFromTheColourDialog) {
    CMainFrame frame(m_app, m_document);
    std::vector<int32_t> hints;
    QObject::connect(&m_document, &CTrevalloDoc::updated, [&](int32_t hint) { hints.push_back(hint); });
    COptionsDlg sheet(frame.ToolBar(), m_document, &frame);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(kCharting));
    COptionsChartingPage* page = sheet.Charting();
    CColorButton* background = page->ColorButton(ChartColour::kBackground);
    EXPECT_TRUE(page->SystemBackground()->isChecked());
    EXPECT_FALSE(background->isEnabled());
    EXPECT_TRUE(page->ColorButton(ChartColour::kCellFill)->isEnabled());
    EXPECT_EQ(background->ColorValue(), 0xC0C0C0u);
    // Unticks the system colour. Without this the button stays disabled and the click below would
    // open no dialog.
    page->SystemBackground()->click();
    EXPECT_TRUE(background->isEnabled());
    // Queued before the click, which returns after the dialog has closed; the checks that follow
    // it rely on that.
    m_driver.Then([](QWidget* modal) {
        auto* dialog = dynamic_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), QColor(0xC0, 0xC0, 0xC0));
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    });
    background->click();
    EXPECT_TRUE(m_driver.Done());
    // Red sits in the lowest byte: 0x12, 0x34, 0x56 for red, green and blue become 0x563412.
    EXPECT_EQ(background->ColorValue(), 0x563412u);
    sheet.accept();
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kBackground), 0x563412u);
    // Exactly one hint: OK stores all pages, but only the charting settings differ from what was
    // stored.
    EXPECT_EQ(hints, std::vector<int32_t>{HINT_CHART_SETTINGS});
}

// The program logged in to an engine of the test's own.
using OptionsDlgProgramTest = widgettest::LoggedInProgram;

// OK against a real engine: every page's values are stored and the frame, the tree and the list in
// the pane follow them.
TEST_F(OptionsDlgProgramTest, OkStoresEveryPageAndTheWindowsFollow) {
    program.Select("Activity");
    ASSERT_TRUE(WaitFor([&] { return program.Pane<CItemListView>() != nullptr; }));
    // Taken before the sheet opens and checked after it, so the test proves that the existing list
    // follows the new style.
    QTreeView* list = program.Pane<CItemListView>()->List();
    const CServerTreeModel& tree = program.frame.Tree()->Model();
    const QModelIndex activity = program.Node("Activity");
    ASSERT_FALSE(tree.data(activity, Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(list->header()->sectionsMovable());
    EXPECT_FALSE(program.frame.ToolBar()->IsFlat());
    const QString title = program.frame.windowTitle();
    // The title has two parts around " - ". With "A - B" the separator is at 1, mid(4) gives "B"
    // and left(1) gives "A", so the swapped title expected below is "B - A".
    const int separator = title.indexOf(" - ");
    ASSERT_GT(separator, 0) << title.toStdString();
    std::vector<int32_t> hints;
    QObject::connect(&program.document, &CTrevalloDoc::updated, [&](int32_t hint) {
        // The live engine can send messages while the sheet is open; hints from
        // HINT_ENGINE_MESSAGE upwards are left out so that the exact comparison below does not
        // depend on them.
        if (hint < HINT_ENGINE_MESSAGE) hints.push_back(hint);
    });

    ModalDriver driver;
    // This step runs in the driver's own turn, unlike those of RunSheet, which works because it
    // opens no further window.
    driver.Then([&](QWidget* modal) {
        auto* sheet = dynamic_cast<COptionsDlg*>(modal);
        ASSERT_NE(sheet, nullptr);
        // The page last in front is remembered for the whole run.
        ASSERT_TRUE(sheet->SetActivePage(kGeneral));
        COptionsGeneralPage* general = sheet->General();
        general->WhenStarting()->setCurrentIndex(1);
        general->RecentSize()->setText("6");
        general->Tooltips()->setChecked(false);
        general->ServerNameFirst()->setChecked(true);
        ASSERT_TRUE(sheet->SetActivePage(kToolbar));
        sheet->Toolbar()->Flat()->setChecked(true);
        sheet->Toolbar()->ButtonsInMenu()->setChecked(false);
        ASSERT_TRUE(sheet->SetActivePage(kList));
        sheet->List()->HeaderDragDrop()->setChecked(false);
        sheet->List()->Gridlines()->setChecked(true);
        sheet->List()->Activate(options::Activate::kTwoClick)->setChecked(true);
        ASSERT_TRUE(sheet->SetActivePage(kCharting));
        sheet->Charting()->TransparentCells()->click();
        sheet->Charting()->MaxCells()->setText("12");
        sheet->accept();
    });
    program.frame.Action(cmd::kOptions)->trigger();
    ASSERT_TRUE(WaitFor([&] { return driver.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(driver.BoxTexts().empty());

    // Read back as the program reads them.
    EXPECT_EQ(trevallo::WhenStarting(), 1);
    // The fallback is 0, so a value that was not written cannot pass for 6.
    EXPECT_EQ(trevallo::Section("Setup").GetInt("MRU Size", 0), 6);
    EXPECT_EQ(trevallo::Tooltips(), 0);
    EXPECT_EQ(trevallo::ShowServerNameFirst(), 1);
    EXPECT_EQ(trevallo::FlatToolBar(), 1);
    EXPECT_EQ(trevallo::ButtonsInMenu(), 0);
    // From the default 0x30, switching off header dragging takes away 0x10, which leaves 0x20;
    // grid lines and two-click activation add 0x01 and 0x80, and the reading adds 4.
    EXPECT_EQ(trevallo::ListStyle(), 0x01 | 0x20 | 0x80 | 4);
    // The result of clicking TransparentCells: the cell fill changes without the colour dialog.
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kCellFill), 0x80000005u);
    EXPECT_EQ(trevallo::MaxParetoCells(), 12);

    // And followed.
    EXPECT_EQ(hints, (std::vector<int32_t>{HINT_CHART_SETTINGS, HINT_LIST_STYLE, HINT_TOOLTIPS}));
    EXPECT_EQ(program.frame.windowTitle(), title.mid(separator + 3) + " - " + title.left(separator));
    EXPECT_TRUE(tree.data(activity, Qt::ToolTipRole).toString().isEmpty());
    EXPECT_FALSE(list->header()->sectionsMovable());
    EXPECT_TRUE(program.frame.ToolBar()->IsFlat());
    QAction* exit = program.frame.Action(cmd::kExit);
    // The command's parent is the menu that holds it; the cast gives null if that ever changes.
    auto* file = qobject_cast<QMenu*>(exit->parent());
    ASSERT_NE(file, nullptr);
    // Sent by hand so that the menu's preparations run without opening it; the icon is looked at
    // after them.
    emit file->aboutToShow();
    EXPECT_TRUE(exit->icon().isNull());
}

// Each page's Defaults puts its defaults into the controls (stored only on OK); the Toolbar page's
// Buttons opens the toolbar's customise dialog.
TEST_F(OptionsDlgTest, DefaultsAndTheToolbarButtons) {
    // Apart from this first value, the settings differ from what Defaults puts into the controls,
    // so each click has a visible effect. They have to be in place before the sheet reads them.
    trevallo::Section("View").SetInt("FlatToolBar Default", 1);
    trevallo::Section("View").SetInt("FlatToolBar", 0);
    trevallo::Section("View").SetInt("Buttons In Menu", 0);
    // 0xC9 is 0x80, 0x40, 0x08 and 0x01. The 0x20 bit is clear, so full row select is off, and
    // with both 0x40 and 0x80 set the page shows two-click activation.
    trevallo::Section("View").SetInt("List", 0xC9);
    trevallo::Section("View").SetInt("Tooltips", 0);
    trevallo::Section("View").SetInt("ShowServerNameFirst", 1);
    trevallo::Section("Setup").SetInt("MRU Size", 9);
    CMainFrame frame(m_app, m_document);
    COptionsDlg sheet(frame.ToolBar(), m_document, &frame);
    sheet.show();

    ASSERT_TRUE(sheet.SetActivePage(kGeneral));
    COptionsGeneralPage* general = sheet.General();
    EXPECT_EQ(general->WhenStarting()->currentIndex(), 2);
    EXPECT_EQ(general->RecentSize()->text(), "9");
    EXPECT_FALSE(general->Tooltips()->isChecked());
    EXPECT_TRUE(general->ServerNameFirst()->isChecked());
    general->Defaults()->click();
    EXPECT_EQ(general->WhenStarting()->currentIndex(), 0);
    EXPECT_EQ(general->RecentSize()->text(), "4");
    EXPECT_TRUE(general->Tooltips()->isChecked());
    EXPECT_FALSE(general->ServerNameFirst()->isChecked());

    ASSERT_TRUE(sheet.SetActivePage(kToolbar));
    COptionsToolbarPage* toolbar = sheet.Toolbar();
    EXPECT_TRUE(toolbar->Flat()->isEnabled());
    EXPECT_FALSE(toolbar->Flat()->isChecked());
    EXPECT_FALSE(toolbar->ButtonsInMenu()->isChecked());
    toolbar->Defaults()->click();
    EXPECT_TRUE(toolbar->Flat()->isChecked());
    EXPECT_TRUE(toolbar->ButtonsInMenu()->isChecked());
    // The customise dialog holds control inside the click below, so its answer is queued first.
    // Cancelling it leaves the sheet open for the next page.
    m_driver.Then([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Customize Toolbar");
        static_cast<QDialog*>(modal)->reject();
    });
    toolbar->Buttons()->click();
    EXPECT_TRUE(m_driver.Done());

    ASSERT_TRUE(sheet.SetActivePage(kList));
    COptionsListPage* list = sheet.List();
    EXPECT_TRUE(list->Gridlines()->isChecked());
    EXPECT_TRUE(list->TrackSelect()->isChecked());
    EXPECT_FALSE(list->FullRowSelect()->isChecked());
    EXPECT_TRUE(list->Activate(options::Activate::kTwoClick)->isChecked());
    list->Defaults()->click();
    EXPECT_FALSE(list->Gridlines()->isChecked());
    EXPECT_FALSE(list->TrackSelect()->isChecked());
    EXPECT_TRUE(list->HeaderDragDrop()->isChecked());
    EXPECT_TRUE(list->FullRowSelect()->isChecked());
    EXPECT_TRUE(list->Activate(options::Activate::kStandard)->isChecked());

    // Nothing is stored before OK.
    EXPECT_EQ(trevallo::Section("Setup").GetInt("MRU Size", 0), 9);
    // Still the stored value, 0xC9 with 4 added, which is 0xCD, although the List page already
    // shows the defaults.
    EXPECT_EQ(trevallo::ListStyle(), 0xC9 | 4);
    sheet.accept();
    EXPECT_EQ(trevallo::Section("Setup").GetInt("MRU Size", 0), 4);
    // Defaults brought back 0x30, header dragging and full row select; with the 4 it reads 0x34.
    EXPECT_EQ(trevallo::ListStyle(), 0x30 | 4);
    EXPECT_EQ(trevallo::FlatToolBar(), 1);
    EXPECT_EQ(trevallo::ButtonsInMenu(), 1);
}

// A page that cannot be shown stops the test; a picture that cannot be written is reported and the
// remaining pages are still tried.
TEST_F(OptionsDlgTest, PicturesOfEachPage) {
    CMainFrame frame(m_app, m_document);
    COptionsDlg sheet(frame.ToolBar(), m_document, &frame);
    sheet.show();
    // Indexed by page number, so it needs an entry for every page of the sheet, in page order.
    const char* names[] = {"general", "toolbar", "list", "charting"};
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
        SCOPED_TRACE(names[page]);
        ASSERT_TRUE(sheet.SetActivePage(page));
        // Lets pending layout and paint events of the new page run before its picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet.grab().save(QString("BFTrevallo-options-%1.png").arg(names[page])));
    }
    sheet.reject();
}

}  // namespace
