/*
 * Drives a preferences dialog with simulated clicks and keys and checks two things after each
 * step: where the dialog stands and what its pages were asked. Host builds the dialog over three
 * pages that log their calls into one shared journal and write into one shared record on OK. Tree
 * selection is handled through the event queue, so a test must let queued events run before it
 * looks. Open clears the journal, so later comparisons see only what the test itself caused.
 */
#include "ui/PrefsTreeDlg.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "tests/ui/QtTestApp.h"
#include "tests/ui/SheetPages.h"
#include "ui/PrefsCaption.h"
#include "ui/PrefsTitleStatic.h"
#include "ui/core/HelpSeam.h"

namespace {

using sheettest::Journal;
using Page = sheettest::RecordingPage<CSAPrefsSubDlg>;

// What the pages edit: each page writes its own part on OK.
struct Edited {
    // Each part starts as "old" and turns "new" only when its page's onOk runs, so the values tell
    // exactly which pages were written.
    std::string general = "old";
    std::string binding = "old";
    std::string www = "old";
};

// General (template 280), Binding (281) and below it WWW (312), as the proxy settings dialog adds them.
struct Host {
    explicit Host(int start = 0) : dialog(start) {
        page[0] = new Page(journal, "General", 280);
        page[1] = new Page(journal, "Binding", 281);
        page[2] = new Page(journal, "WWW", 312);
        std::string* part[3] = {&edited.general, &edited.binding, &edited.www};
        for (int i = 0; i < 3; ++i)
            page[i]->onOk = [p = part[i]] { *p = "new"; };
        dialog.AddPage(page[0], nullptr, true);
        dialog.AddPage(page[1], nullptr, true);
        dialog.AddPage(page[2], page[1], true);
        dialog.SetTitle("HTTP Proxy");
    }
    void Open() {
        dialog.show();
        QCoreApplication::processEvents();
        // The start page's init and activate are logged during opening; clearing the journal after
        // the queued events have run keeps them out of the tests' expectations.
        journal.clear();
    }
    // Follows the order of the AddPage calls: 0 and 1 are top-level items, and 2 is the first
    // child of item 1.
    QTreeWidgetItem* Item(int index) const {
        return index < 2 ? dialog.Tree()->topLevelItem(index) : dialog.Tree()->topLevelItem(1)->child(0);
    }
    // A click on the page's item, then the queued activation.
    void Click(int index) const {
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // and not to the tree widget itself.
        QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, {},
                          dialog.Tree()->visualItemRect(Item(index)).center());
        QCoreApplication::processEvents();
    }
    void Ok() const { QTest::mouseClick(dialog.Button(QDialogButtonBox::Ok), Qt::LeftButton); }
    // The page on the right, current and selected in the tree.
    void ExpectAt(int index) const {
        EXPECT_EQ(dialog.CurrentPage(), index);
        EXPECT_EQ(dialog.ShownPage(), page[index]);
        EXPECT_EQ(dialog.Tree()->currentItem(), Item(index));
        EXPECT_EQ(dialog.Tree()->selectedItems(), QList<QTreeWidgetItem*>{Item(index)});
        EXPECT_EQ(dialog.CaptionBar()->Text(), page[index]->windowTitle());
    }

    // Declared before the dialog and so destroyed after it: the pages hold on to the journal and
    // to the strings in edited.
    Journal journal;
    Edited edited;
    CPrefsTreeDlg dialog;
    Page* page[3] = {};
};

TEST(PrefsTreeDlgTest, AnEmptyHostOpensEmptyAndOkCloses) {
    CPrefsTreeDlg dialog;
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.ShownPage(), nullptr);
    EXPECT_EQ(dialog.CurrentPage(), -1);
    QTest::mouseClick(dialog.Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(PrefsTreeDlgTest, OpensOnTheStartPageWithTheTreeOfCaptions) {
    Journal journal;
    // The start index counts pages in the order they are added, children included: general is 0,
    // unnamed 1, child 2.
    CPrefsTreeDlg dialog(1);
    auto* general = new Page(journal, "General", 280);
    auto* unnamed = new Page(journal, "", 290);
    auto* child = new Page(journal, "Content Filtering", 313);
    dialog.AddPage(general);
    dialog.AddPage(unnamed, "FTP Settings", nullptr, true);
    dialog.AddPage(child, unnamed, true);
    dialog.SetTitle("FTP Proxy");
    dialog.show();
    QCoreApplication::processEvents();
    QTreeWidget* tree = dialog.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "General");
    // A page without a title of its own shows the caption it was added with.
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "FTP Settings");
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Content Filtering");
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_EQ(dialog.ShownPage(), unnamed);
    EXPECT_EQ(dialog.CaptionBar()->Text(), "FTP Settings");
    EXPECT_EQ(dialog.TitleStatic()->Text(), "FTP Proxy");
    // The page has an empty name, so its entries begin with the colon. The journal was not cleared
    // here, and it shows that opening creates the start page and no other.
    EXPECT_EQ(journal, (Journal{":init", ":activate"}));
    EXPECT_FALSE(general->IsCreated());
    EXPECT_FALSE(child->IsCreated());
    EXPECT_TRUE(unnamed->IsCreated());
    // Pages come before the dialog opens, never after.
    Page late(journal, "Late", 1);
    EXPECT_FALSE(dialog.AddPage(&late));
    EXPECT_EQ(dialog.PageCount(), 3);
}

TEST(PrefsTreeDlgTest, APageNeverShownKeepsItsPartOnOk) {
    Host host;
    host.Open();
    host.Ok();
    EXPECT_EQ(host.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(host.journal, (Journal{"General:check", "General:ok"}));
    EXPECT_EQ(host.edited.general, "new");
    EXPECT_EQ(host.edited.binding, "old");
    EXPECT_EQ(host.edited.www, "old");
}

TEST(PrefsTreeDlgTest, ACheckedPageIsShownAndBecomesCurrent) {
    Host host;
    host.Open();
    host.ExpectAt(0);
    host.Click(2);
    EXPECT_EQ(host.journal, (Journal{"WWW:init", "WWW:activate"}));
    host.ExpectAt(2);
    // The owner may show a page itself; it becomes current once the selection is handled.
    EXPECT_TRUE(host.dialog.ShowPage(1));
    EXPECT_EQ(host.dialog.CurrentPage(), 2);
    QCoreApplication::processEvents();
    host.ExpectAt(1);
    // Valid indexes are 0 to 2. A failed ShowPage still has an effect: the right side is left
    // without a page and with an empty caption.
    EXPECT_FALSE(host.dialog.ShowPage(3));
    EXPECT_EQ(host.dialog.ShownPage(), nullptr);
    EXPECT_EQ(host.dialog.CaptionBar()->Text(), "");
}

TEST(PrefsTreeDlgTest, SelectingTheCurrentItemAgainAsksNothing) {
    Host host;
    host.Open();
    host.Click(0);
    host.dialog.Tree()->setCurrentItem(host.Item(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.journal.empty());
    host.ExpectAt(0);
}

// A page that may not be left keeps the tree where it is, whether by mouse or by key, and OK too.
TEST(PrefsTreeDlgTest, APageThatMayNotBeLeftStays) {
    Host host;
    host.Open();
    host.page[0]->refuseLeave = true;
    // The click moves the tree's own selection first, so the dialog has to put it back on item 0
    // when the page refuses.
    host.Click(1);
    host.ExpectAt(0);
    QTest::keyClick(host.dialog.Tree(), Qt::Key_Down);
    QCoreApplication::processEvents();
    host.ExpectAt(0);
    // OK also asks the current page whether it may be left, and does so before the checks: no
    // "General:check" is logged.
    host.Ok();
    EXPECT_TRUE(host.dialog.isVisible());
    EXPECT_TRUE(host.journal.empty());

    host.page[0]->refuseLeave = false;
    // Down starts from the tree's current item, so arriving at 1 also shows that the refusals left
    // that item at 0.
    QTest::keyClick(host.dialog.Tree(), Qt::Key_Down);
    QCoreApplication::processEvents();
    host.ExpectAt(1);
}

TEST(PrefsTreeDlgTest, APageThatRefusesToBeShownGivesWayToThePreviousOne) {
    Host host;
    host.Open();
    host.page[1]->refuseActivate = true;
    host.Click(1);
    EXPECT_EQ(host.journal, (Journal{"Binding:init", "Binding:activate"}));
    host.ExpectAt(0);
    // A second round of events shows that putting the selection back did not queue another page
    // change.
    QCoreApplication::processEvents();
    host.ExpectAt(0);
}

TEST(PrefsTreeDlgTest, AFailedCheckShowsThatPage) {
    Host host;
    host.Open();
    host.Click(1);
    host.Click(0);
    host.page[1]->refuseCheck = true;
    host.journal.clear();
    host.Ok();
    EXPECT_TRUE(host.dialog.isVisible());
    EXPECT_EQ(host.journal, (Journal{"General:check", "Binding:check"}));
    host.ExpectAt(1);
    QCoreApplication::processEvents();
    host.ExpectAt(1);
    // General passed its check but is not written: all checks come before the first write, so one
    // refusal leaves every part as it was.
    EXPECT_EQ(host.edited.general, "old");

    host.page[1]->refuseCheck = false;
    host.journal.clear();
    host.Ok();
    EXPECT_FALSE(host.dialog.isVisible());
    EXPECT_EQ(host.journal, (Journal{"General:check", "Binding:check", "General:ok", "Binding:ok"}));
    EXPECT_EQ(host.edited.binding, "new");
    EXPECT_EQ(host.edited.www, "old");
}

TEST(PrefsTreeDlgTest, CancelTellsTheShownPagesAndWritesNothing) {
    Host host;
    host.Open();
    host.Click(2);
    host.journal.clear();
    QTest::mouseClick(host.dialog.Button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(host.dialog.result(), QDialog::Rejected);
    // Cancel is told in page order and skips Binding, which was never created.
    EXPECT_EQ(host.journal, (Journal{"General:cancel", "WWW:cancel"}));
    EXPECT_EQ(host.edited.general, "old");
    EXPECT_EQ(host.edited.www, "old");
}

TEST(PrefsTreeDlgTest, HelpGoesToTheCurrentPage) {
    std::vector<int64_t> topics;
    CHelpSeam seam;
    seam.SetViewer([&](CHelpSeam::Request, int64_t context) { topics.push_back(context); });
    CHelpSeam::SetProgram(&seam);
    {
        Host host;
        host.Open();
        ASSERT_TRUE(host.dialog.Button(QDialogButtonBox::Help)->isEnabled());
        QTest::keyClick(host.page[0]->field, Qt::Key_F1);
        host.Click(2);
        QTest::mouseClick(host.dialog.Button(QDialogButtonBox::Help), Qt::LeftButton);
        EXPECT_EQ(topics, (std::vector<int64_t>{280, 312}));
    }
    // The program-wide pointer would outlive the local seam and dangle in later tests. Without a
    // seam, a new dialog has its Help button disabled.
    CHelpSeam::SetProgram(nullptr);
    Host host;
    host.Open();
    EXPECT_FALSE(host.dialog.Button(QDialogButtonBox::Help)->isEnabled());
}

}  // namespace
