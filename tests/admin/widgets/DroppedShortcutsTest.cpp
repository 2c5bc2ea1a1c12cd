/*
 * Turns synthetic drags into sites and tasks and checks what arrives. The data starts as a
 * QMimeData of file links or plain text; the reader alone is tried first, then a bare list with a
 * drop target on it, then the whole program logged in to an engine. There a drag goes as enter,
 * move and drop events to the viewport of the pane's list or of the tree, and the result is
 * awaited as a record coming back from the engine. The node tests also read the messages a relay
 * saw, so that a cancelled dialog or a doubled send shows up. Modal dialogs are answered by a
 * driver, which has to be given its steps before the drop that opens them.
 */
#include "admin/widgets/DroppedShortcuts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <filesystem>

#include "admin/core/FilteringItems.h"
#include "admin/core/HelpIds.h"
#include "admin/widgets/AdSiteDlg.h"
#include "admin/widgets/AdSiteStrings.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/ListDropTarget.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "admin/widgets/SchedulerItemTaskDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/Site.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/RelayedProgram.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"

namespace {

// Calls the reader directly, with no widget or engine. It separates two results: usable says the
// data is of a kind that can be dropped, while the names and urls may still be empty.
TEST(DroppedShortcutsTest, DroppedFilesAndText) {
    TempRoot root;
    // The four files differ in one point each: an extension in capitals, which counts; a name that
    // is nothing but the extension; a wrong extension around good contents; and a right extension
    // around contents with no URL line.
    Spit(root.Path() + "/News Site.URL", "[InternetShortcut]\nURL=http://news.example/\n");
    Spit(root.Path() + "/.url", "[InternetShortcut]\nURL=http://hidden/\n");
    Spit(root.Path() + "/notes.txt", "[InternetShortcut]\nURL=http://notes/\n");
    Spit(root.Path() + "/broken.url", "no shortcut");
    auto local = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString(root.Path() + "/" + name));
    };

    QMimeData files;
    // All four go in one drop, so the three bad files must be passed over without spoiling the
    // good one. The name that comes out is the file's without its extension: "News Site.URL" gives
    // "News Site".
    files.setUrls({local("News Site.URL"), local(".url"), local("notes.txt"), local("broken.url")});
    DroppedShortcuts read = ReadDroppedShortcuts(files);
    EXPECT_TRUE(read.usable);
    EXPECT_EQ(read.names, std::vector<std::string>{"News Site"});
    EXPECT_EQ(read.urls, std::vector<std::string>{"http://news.example/"});

    // Files none of which is a shortcut: usable, yet nothing to drop.
    QMimeData none;
    none.setUrls({local("notes.txt")});
    read = ReadDroppedShortcuts(none);
    EXPECT_TRUE(read.usable);
    EXPECT_TRUE(read.urls.empty());

    struct TextCase {
        const char* text;
        bool usable;
    };
    // For plain text the scheme decides: http and https are taken, ftp and ordinary words are not.
    // Unlike a file that is no shortcut, refused text is not even usable.
    for (const TextCase& t :
         {TextCase{"http://plain.example/", true}, TextCase{"https://secure.example/", true},
          TextCase{"ftp://files.example/", false}, TextCase{"just words", false}}) {
        SCOPED_TRACE(t.text);
        QMimeData text;
        text.setText(t.text);
        read = ReadDroppedShortcuts(text);
        EXPECT_EQ(read.usable, t.usable);
        EXPECT_EQ(read.urls, t.usable ? std::vector<std::string>{t.text} : std::vector<std::string>{});
        // Text brings no title, so the address serves as the name too; when the text is refused
        // both lists are empty and still equal.
        EXPECT_EQ(read.names, read.urls);
    }
}

// A list hands a drop on only while its item takes sites, with the effect the keys held choose.
TEST(DroppedShortcutsTest, ListTakesDropsForItsItemByTheKeysHeld) {
    struct Case {
        const char* what;
        const char* text;
        Qt::KeyboardModifiers keys;
        bool itemTakes;
        Qt::DropAction effect;  // IgnoreAction: refused, nothing handed on
    } cases[] = {
        {"a web address", "https://ads.example/", Qt::NoModifier, true, Qt::CopyAction},
        {"with Ctrl", "http://ads.example/", Qt::ControlModifier, true, Qt::CopyAction},
        {"with Alt", "http://ads.example/", Qt::AltModifier, true, Qt::MoveAction},
        {"with Ctrl and Shift", "http://ads.example/", Qt::ControlModifier | Qt::ShiftModifier, true,
         Qt::IgnoreAction},
        {"an item that takes no sites", "http://ads.example/", Qt::NoModifier, false, Qt::IgnoreAction},
        {"not a web address", "ftp://ads.example/", Qt::NoModifier, true, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTreeView list;
        list.resize(200, 100);
        // The target asks through this local by reference, so it must outlive the target. Both end
        // with the loop's pass, the target first and the list after it.
        bool takes = c.itemTakes;
        CListDropTarget target(list, [&] { return takes; });
        std::vector<std::string> names, urls;
        // The lists stay empty unless the signal comes, which is how a refused drop is recognised
        // below.
        QObject::connect(&target, &CListDropTarget::sitesDropped,
                         [&](const std::vector<std::string>& n, const std::vector<std::string>& u) {
                             names = n;
                             urls = u;
                         });
        QMimeData data;
        data.setText(c.text);
        QPoint at(20, 20);
        // Copy and move are both on offer, so the effect depends on the keys and not on what the
        // source allows. Alt, for instance, must turn the same offer into a move.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.keys);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.keys);
        QCoreApplication::sendEvent(list.viewport(), &move);
        // A refused move is folded into IgnoreAction, so one comparison covers both whether the
        // list accepts and with which effect.
        EXPECT_EQ(move.isAccepted() ? move.dropAction() : Qt::IgnoreAction, c.effect);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.keys);
        QCoreApplication::sendEvent(list.viewport(), &drop);
        // The condition is never true, so this just runs the event loop for 50 ms. A signal that
        // comes late is still counted, and a refused drop has time to prove that none comes.
        widgettest::WaitFor([] { return false; }, 50);
        const std::vector<std::string> expected =
            c.effect == Qt::IgnoreAction ? std::vector<std::string>{} : std::vector<std::string>{c.text};
        EXPECT_EQ(urls, expected);
        EXPECT_EQ(names, expected);
    }
}

// A banned-sites list of the test's making: the program has none of its own yet.
class BannedSitesRules : public CListRules {
  public:
    const char* ListName() const override { return "Banned Sites List"; }
    int32_t DefaultKind() const override { return 3; }
    int32_t HelpId() const override { return help_id::kBannedSitesList; }
    const std::vector<ListColumn>& Columns() const override {
        // Static because the function returns a reference, which has to stay valid after the call.
        static const std::vector<ListColumn> columns = {{"Site", 200, 3}};
        return columns;
    }
    ListHints Hints() const override { return {HINT_BANNED_ADDED, HINT_BANNED_DELETED, HINT_BANNED_CHANGED}; }
    // The column number is ignored since there is one column. The cast is unchecked: this may be
    // used only on a list whose records are CSite.
    std::string Text(const CDVObject& record, int) const override {
        return static_cast<const CSite&>(record).m_address;
    }
};

// The view that puts these rules on the pane. It supplies an empty icon whatever it is asked for,
// and fills itself as soon as it is built, so the test need not load it.
class BannedSitesList : public CItemListView {
  public:
    explicit BannedSitesList(const ViewContext& context)
        : CItemListView(
              context, std::make_unique<BannedSitesRules>(),
              [](int32_t, const std::string&) { return QIcon(); }, false) {
        LoadItems();
    }
};

// Drags the data over the pane's list and drops it; whether the list showed it would take it.
bool DropOnPane(widgettest::Program& program, const QMimeData& data) {
    // Drag events for a Qt item view go to its viewport, not to the view itself, and the position
    // is in the viewport's coordinates.
    QWidget* viewport = program.Pane<CItemListView>()->List()->viewport();
    QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // Both answers are needed: a list that shows the drag as welcome and then refuses the drop, or
    // the reverse, counts as refusing.
    return move.isAccepted() && drop.isAccepted();
}

// The program logged in to an engine of the test's own.
using DroppedShortcutsOnEngine = widgettest::LoggedInProgram;

// Shortcuts dropped on the pane's list go through the frame to the list's item, whose new site comes
// back from the engine as a row; a list whose item takes no sites refuses them.
TEST_F(DroppedShortcutsOnEngine, PaneListHandsDropsToItsItem) {
    Spit(root.Path() + "/News Site.URL", "[InternetShortcut]\nURL=http://news.example/\n");
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QString::fromStdString(root.Path() + "/News Site.URL"))});
    std::vector<std::string> edited;
    // Stands in for the dialog: it notes which item asked and answers true, leaving the record as
    // the drop made it. That lets the new site go to the engine without a modal window.
    program.frame.SetRecordEditor([&](CDVMachineItem& item, CDVObject&) {
        edited.push_back(item.Name());
        return true;
    });

    // The refusal comes first with the same file, so the single entry expected in edited at the
    // end also shows that this drop never reached the editor.
    program.Select("Activity");
    ASSERT_NE(program.Pane<CItemListView>(), nullptr);
    EXPECT_FALSE(DropOnPane(program, file));

    program.frame.Tree()->expandAll();
    program.Select("Banned Sites");
    auto* banned = dynamic_cast<CDVSiteList*>(program.frame.RightPane()->Item());
    ASSERT_NE(banned, nullptr);
    // Puts the test's own list on the pane for this item. DropOnPane looks the pane up anew at
    // each call, so the next drop lands on this list.
    program.frame.ShowItemView(banned,
                               [](const ViewContext& context) { return new BannedSitesList(context); });
    EXPECT_TRUE(DropOnPane(program, file));
    // The row appears only after the engine's answer, so it is waited for; the count is printed if
    // it does not come.
    ASSERT_TRUE(widgettest::WaitFor([&] { return program.Rows() == 1; })) << program.Rows();
    // The whole URL stays as the address because the editor above changes nothing. Through the
    // real site dialog the same kind of drop ends as the bare host.
    EXPECT_EQ(program.Cell(0, 0), "http://news.example/");
    EXPECT_EQ(edited, std::vector<std::string>{"Banned Sites"});
    ASSERT_EQ(banned->Records().size(), 1u);
    EXPECT_EQ(static_cast<const CSite&>(*banned->Records().front()).m_name, "News Site");
}

// Drags the data over the tree's row and drops it there; whether the tree took it.
bool DropOnNode(widgettest::Program& program, const char* name, const QMimeData& data) {
    CServerTreeView* tree = program.frame.Tree();
    QModelIndex node = program.Node(name);
    // The row has to be in view first: visualRect gives an empty rectangle for a row that is not
    // shown, and its centre would not lie on the node.
    tree->scrollTo(node);
    QPoint at = tree->visualRect(node).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    return move.isAccepted() && drop.isAccepted();
}

// Drops on the tree's nodes, with the engine's side read through a relay.
using DroppedOnNodes = widgettest::RelayedProgram;

// A node that takes no sites refuses a drop, and nothing is added on the engine.
TEST_F(DroppedOnNodes, ANodeThatTakesNoSitesIsNoDropTarget) {
    QMimeData text;
    text.setText("http://news.example/");

    // A node that takes no sites is no drop target at all.
    EXPECT_FALSE(DropOnNode(program, "Activity", text));
    // Gives a message sent by mistake 100 ms to reach the relay; checked at once, the loop below
    // could pass too early.
    widgettest::WaitFor([] { return false; }, 100);
    for (int code : {CFG_ADD_AD_SITE, CFG_ADD_SCHEDULER_ITEM}) {
        // A message begins with its code and a space. The space is part of the prefix so that a
        // code of 12 would not match a message starting "120 ".
        for (const std::string& sent : relay.Texts())
            EXPECT_NE(sent.rfind(std::to_string(code) + " ", 0), 0u) << sent;
    }
}

// A shortcut dropped on Scheduler opens the task sheet on a web task named after it: Cancel sends
// nothing, OK sends the task once, with the name as the sheet left it.
TEST_F(DroppedOnNodes, DropOnSchedulerOpensTheTaskSheet) {
    program.Select("Scheduler");
    CDVMachineItem* scheduler = program.frame.RightPane()->Item();
    ASSERT_NE(scheduler, nullptr);
    scheduler->Refresh();
    QMimeData text;
    text.setText("http://news.example/today");
    // Cancel goes first, on the same item. The single record and single message expected after
    // both passes therefore also show that Cancel sent nothing.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        widgettest::ModalDriver driver;
        // The checks run inside the modal sheet. If the cast fails, the assertion leaves only this
        // lambda, not the test.
        driver.Then([&](QWidget* modal) {
            auto* sheet = dynamic_cast<CSchedulerItemDlg*>(modal);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->GetActiveIndex(), 0);
            EXPECT_EQ(sheet->TaskPage()->NameEdit()->text(), "http://news.example/today");
            EXPECT_EQ(sheet->TaskPage()->AddressEdit()->text(), "http://news.example/today");
            // Renamed before either answer, so the record shows that the sheet's text is sent and
            // not the name taken from the drop.
            sheet->TaskPage()->NameEdit()->setText("today's news");
            if (ok)
                sheet->accept();
            else
                sheet->reject();
        });
        ASSERT_TRUE(DropOnNode(program, "Scheduler", text));
        // Waits for the sheet to have been answered before the driver goes out of scope, as the
        // drop may return before the sheet opens.
        ASSERT_TRUE(widgettest::WaitFor([&] { return driver.Done(); }));
    }
    ASSERT_TRUE(widgettest::WaitFor([&] { return scheduler->Records().size() == 1u; }));
    const auto& task = static_cast<const CSchedulerItem&>(*scheduler->Records().front());
    EXPECT_EQ(task.m_name, "today's news");
    EXPECT_EQ(task.m_address, "http://news.example/today");
    EXPECT_EQ(task.m_maintenance, 0);
    // The record is already there, so this wait is for a second message, which would otherwise
    // arrive after the count.
    widgettest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(std::count_if(relay.Texts().begin(), relay.Texts().end(),
                            [](const std::string& message) {
                                return message.rfind(std::to_string(CFG_ADD_SCHEDULER_ITEM) + " ", 0) == 0;
                            }),
              1);
}

// A shortcut dropped on a site list opens the site dialog on it: Cancel sends nothing, OK sends the
// site as the dialog left it, once.
TEST_F(DroppedOnNodes, DropOnASiteListOpensTheSiteDialog) {
    program.Select("Banned Sites");
    auto* banned = dynamic_cast<CDVSiteList*>(program.frame.RightPane()->Item());
    ASSERT_NE(banned, nullptr);
    banned->Refresh();
    QMimeData text;
    text.setText("http://news.example/today");
    // Counts afresh over what the relay has seen by the time of the call, so it is called only
    // after the last wait.
    auto sent = [&] {
        return std::count_if(relay.Texts().begin(), relay.Texts().end(), [](const std::string& message) {
            return message.rfind(std::to_string(CFG_ADD_SITE) + " ", 0) == 0;
        });
    };

    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        widgettest::ModalDriver driver;
        // Kept outside the driver's step because the dialog is gone by the time it is compared. If
        // the step never reached the dialog, it stays empty and the comparison fails.
        QString caption;
        driver.Then([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CSiteDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            EXPECT_EQ(dialog->NameBox()->text(), "http://news.example/today");
            dialog->DescriptionBox()->setText("dropped");
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        ASSERT_TRUE(DropOnNode(program, "Banned Sites", text));
        ASSERT_TRUE(widgettest::WaitFor([&] { return driver.Done(); }));
        EXPECT_EQ(caption, "Banned Site");
    }
    ASSERT_TRUE(widgettest::WaitFor([&] { return banned->Records().size() == 1u; }));
    const auto& site = static_cast<const CSite&>(*banned->Records().front());
    EXPECT_EQ(site.m_address, "news.example");
    EXPECT_EQ(site.m_description, "dropped");
    widgettest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(sent(), 1);
}

// A shortcut dropped on Site Filter Settings opens the filter dialog on its host; OK sends it once.
TEST_F(DroppedOnNodes, DropOnSiteFiltersOpensTheFilterDialog) {
    program.Select("Site Filter Settings");
    auto* filters = dynamic_cast<CDVSiteFilters*>(program.frame.RightPane()->Item());
    ASSERT_NE(filters, nullptr);
    filters->Refresh();
    QMimeData text;
    text.setText("http://videos.example/watch");
    widgettest::ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CFilterSiteDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->NameBox()->text(), "videos.example");
        // This tick is what the wait below looks for as m_advertisements equal to 1, so a record
        // added with the switch ignored does not pass.
        dialog->Switch(0)->setCheckState(Qt::Checked);
        dialog->accept();
    });
    ASSERT_TRUE(DropOnNode(program, "Site Filter Settings", text));
    ASSERT_TRUE(widgettest::WaitFor([&] { return driver.Done(); }));
    ASSERT_TRUE(widgettest::WaitFor([&] {
        // Searches for the site instead of expecting one record, so other entries in the list do
        // not matter. The cast relies on this item holding only CFilterSite records.
        for (const auto& record : filters->Records()) {
            const auto& site = static_cast<const CFilterSite&>(*record);
            if (site.m_site == "videos.example" && site.m_advertisements == 1) return true;
        }
        return false;
    }));
    widgettest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(std::count_if(relay.Texts().begin(), relay.Texts().end(),
                            [](const std::string& message) {
                                return message.rfind(std::to_string(CFG_ADD_FILTER_SITE) + " ", 0) == 0;
                            }),
              1);
}

// A shortcut dropped on Ad Sites opens the ad-site dialog: the host as name, the path waiting in the
// string entry, the title as description; OK sends it once.
TEST_F(DroppedOnNodes, DropOnAdSitesOpensTheAdSiteDialog) {
    program.Select("Ad Sites");
    CDVMachineItem* ads = program.frame.RightPane()->Item();
    ASSERT_NE(ads, nullptr);
    QMimeData text;
    text.setText("http://ads.example/banners/");
    widgettest::ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CAdSiteDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->NameBox()->text(), "ads.example");
        EXPECT_EQ(dialog->Strings()->Entry()->text(), "/banners/");
        // Clicked before accept so that the waiting path joins the site's strings; the record is
        // then expected to hold exactly that one.
        dialog->Strings()->AddButton()->click();
        dialog->accept();
    });
    ASSERT_TRUE(DropOnNode(program, "Ad Sites", text));
    ASSERT_TRUE(widgettest::WaitFor([&] { return driver.Done(); }));
    ASSERT_TRUE(widgettest::WaitFor([&] {
        for (const auto& record : ads->Records()) {
            const auto& site = static_cast<const CAdSite&>(*record);
            // The whole list of strings is compared, so a site that arrives without the path, or
            // with the path twice, keeps the wait going until it fails.
            if (site.m_site == "ads.example" && site.m_fragments == std::vector<std::string>{"/banners/"})
                return true;
        }
        return false;
    }));
    widgettest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(std::count_if(relay.Texts().begin(), relay.Texts().end(),
                            [](const std::string& message) {
                                return message.rfind(std::to_string(CFG_ADD_AD_SITE) + " ", 0) == 0;
                            }),
              1);
}

}  // namespace
