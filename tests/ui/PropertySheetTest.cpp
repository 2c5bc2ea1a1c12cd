/*
 * Checks how a tabbed sheet passes OK, Apply, Cancel, help and channel messages on to its pages.
 * The pages log their calls into one journal, so a test compares the exact calls and their order.
 * A page is created when first shown; OK and Cancel reach only created pages, while channel
 * messages also reach pages never shown. Tests therefore visit a tab first when its page has to
 * take part, then clear the journal before the step they check.
 */
#include "ui/PropertySheet.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <memory>

#include "tests/ui/QtTestApp.h"
#include "tests/ui/SheetPages.h"
#include "ui/core/HelpSeam.h"

namespace {

using sheettest::Journal;
using Page = sheettest::RecordingPage<CPropertyPage>;

// A sheet of pages a, b, c (help ids 101, 102, 103), shown.
struct Sheet {
    explicit Sheet(int buttons = CPropertySheet::kApplyButton, int pages = 3, int* remembered = nullptr)
        : sheet("Properties", buttons) {
        // At most 3 pages, the size of the page array; i = 1 gives page "b" with help id 102.
        for (int i = 0; i < pages; ++i) {
            page[i] = new Page(journal, std::string(1, static_cast<char>('a' + i)), 101 + i);
            sheet.AddPage(page[i]);
        }
        sheet.RememberActivePageIn(remembered);
    }
    void Open() {
        sheet.show();
        journal.clear();
    }
    QTabBar* Tabs() const { return sheet.findChild<QTabBar*>(); }
    void ClickTab(int index) const {
        QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(index).center());
    }
    QPushButton* Apply() const { return sheet.Button(QDialogButtonBox::Apply); }

    // Stands before the sheet so that it is destroyed after it; the pages log into it.
    Journal journal;
    CPropertySheet sheet;
    Page* page[3] = {};
};

TEST(PropertySheetTest, ApplyIsLiveOnlyWhileAPageIsModified) {
    Sheet s;
    s.Open();
    ASSERT_NE(s.Apply(), nullptr);
    EXPECT_FALSE(s.Apply()->isEnabled());
    s.page[0]->SetModified();
    EXPECT_TRUE(s.Apply()->isEnabled());
    s.page[0]->SetModified(false);
    EXPECT_FALSE(s.Apply()->isEnabled());

    s.ClickTab(1);
    s.page[1]->SetModified();
    s.journal.clear();
    QTest::mouseClick(s.Apply(), Qt::LeftButton);
    // Only the modified page is applied (the base's Apply writes as OK does); the sheet stays open.
    EXPECT_EQ(s.journal, (Journal{"b:check", "b:apply", "b:ok"}));
    // A successful apply clears the page's modified mark, and with that Apply is disabled again.
    EXPECT_FALSE(s.page[1]->IsModified());
    EXPECT_FALSE(s.Apply()->isEnabled());
    EXPECT_TRUE(s.sheet.isVisible());

    Sheet withoutApply(CPropertySheet::kNoButtons);
    EXPECT_EQ(withoutApply.Apply(), nullptr);
}

TEST(PropertySheetTest, ApplyRefusedByAPageShowsItAndAppliesNothing) {
    Sheet s;
    s.Open();
    s.ClickTab(1);
    s.page[1]->SetModified();
    s.page[1]->refuseCheck = true;
    // Leaves a active with both pages modified, so the jump to b below is the sheet's own doing.
    s.ClickTab(0);
    s.page[0]->SetModified();
    s.journal.clear();
    EXPECT_FALSE(s.sheet.Apply());
    // a passes, b refuses, and no "a:apply" follows: every modified page is checked before the
    // first one is applied, and a stays modified.
    EXPECT_EQ(s.journal, (Journal{"a:check", "b:check"}));
    EXPECT_EQ(s.sheet.GetActiveIndex(), 1);
    EXPECT_EQ(s.Tabs()->currentIndex(), 1);
    EXPECT_TRUE(s.page[0]->IsModified());
    EXPECT_TRUE(s.Apply()->isEnabled());
}

TEST(PropertySheetTest, ARefusingPageKeepsTheSheetOpenAndIsShown) {
    Sheet s;
    s.Open();
    // A visit to b and back creates it; otherwise OK would pass it over as it does c.
    s.ClickTab(1);
    s.ClickTab(0);
    s.page[1]->refuseCheck = true;
    s.journal.clear();
    QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(s.sheet.isVisible());
    EXPECT_EQ(s.sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(s.page[1]->isVisible());
    // The page never shown (c) is not asked; nobody wrote anything.
    EXPECT_EQ(s.journal, (Journal{"a:check", "b:check"}));

    s.page[1]->refuseCheck = false;
    s.journal.clear();
    QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(s.sheet.isVisible());
    EXPECT_EQ(s.sheet.result(), QDialog::Accepted);
    // All checks first, then all writes, both in page order.
    EXPECT_EQ(s.journal, (Journal{"a:check", "b:check", "a:ok", "b:ok"}));
}

// Whichever way the sheet is cancelled, the created pages hear of it and nothing goes out.
TEST(PropertySheetTest, CancelSendsNothing) {
    // Each way must end in the same rejected result. Escape goes to a field on the page, so it
    // also has to travel from the field up to the dialog.
    const std::vector<std::pair<const char*, std::function<void(Sheet&)>>> ways = {
        {"Cancel button",
         [](Sheet& s) { QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Cancel), Qt::LeftButton); }},
        {"Escape", [](Sheet& s) { QTest::keyClick(s.page[1]->field, Qt::Key_Escape); }},
        {"window closed", [](Sheet& s) { s.sheet.close(); }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        Sheet s;
        sheettest::SentChannel channel;
        // Any page written on OK would send its text here, so an empty channel shows that no page
        // was written.
        for (Page* page : s.page)
            page->onOk = [&channel, page] { channel.SendText(page->field->text().toStdString()); };
        s.Open();
        s.ClickTab(1);
        s.page[1]->field->setText("edited");
        s.page[1]->SetModified();
        s.journal.clear();
        cancel(s);
        EXPECT_FALSE(s.sheet.isVisible());
        EXPECT_EQ(s.sheet.result(), QDialog::Rejected);
        EXPECT_EQ(channel.sent, std::vector<std::string>{});
        EXPECT_EQ(s.journal, (Journal{"a:cancel", "b:cancel"}));
    }
}

TEST(PropertySheetTest, TheRememberedPage) {
    // Shared by the sheets below: each reads it on opening and stores its active index when it
    // closes, whether by OK or by Cancel.
    int remembered = 0;
    {
        Sheet s(CPropertySheet::kApplyButton, 3, &remembered);
        s.Open();
        EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
        s.ClickTab(2);
        QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(remembered, 2);
    }
    {
        Sheet s(CPropertySheet::kApplyButton, 3, &remembered);
        s.sheet.show();
        EXPECT_EQ(s.sheet.GetActiveIndex(), 2);
        EXPECT_EQ(s.Tabs()->currentIndex(), 2);
        // Opening on c creates c alone.
        EXPECT_EQ(s.journal, (Journal{"c:init", "c:activate"}));
        s.ClickTab(1);
        s.sheet.reject();
        EXPECT_EQ(remembered, 1);
    }
    {
        // Fewer pages this time (added by rule): the index no longer names one.
        remembered = 2;
        Sheet s(CPropertySheet::kApplyButton, 2, &remembered);
        s.Open();
        EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
    }
    {
        remembered = 2;
        Sheet s(CPropertySheet::kApplyButton, 3, &remembered);
        // Here index 2 exists but its page is hidden, so the sheet opens on 0 as well.
        s.sheet.SetPageHidden(s.page[2], true);
        s.Open();
        EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
    }
}

TEST(PropertySheetTest, AHiddenPageTakesNoPart) {
    Sheet s;
    sheettest::SentChannel channel;
    s.sheet.AttachChannel(&channel);
    s.Open();
    // Page c is active, modified and would refuse its check, so hiding it has to move the active
    // page, disable Apply and keep it out of OK.
    s.ClickTab(2);
    s.page[2]->SetModified();
    s.page[2]->refuseCheck = true;
    s.sheet.SetPageHidden(s.page[2], true);
    EXPECT_FALSE(s.Tabs()->isTabVisible(2));
    EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
    EXPECT_FALSE(s.Apply()->isEnabled());
    s.journal.clear();

    emit channel.received(CDVMessage("2004 0"));
    EXPECT_EQ(s.journal, (Journal{"a:message 2004", "b:message 2004"}));

    s.journal.clear();
    QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(s.sheet.result(), QDialog::Accepted);
    EXPECT_EQ(s.journal, (Journal{"a:check", "a:ok"}));

    s.sheet.SetPageHidden(s.page[2], false);
    EXPECT_TRUE(s.Tabs()->isTabVisible(2));
    // Hiding did not clear c's modified mark, so Apply comes back with the page.
    EXPECT_TRUE(s.Apply()->isEnabled());
}

TEST(PropertySheetTest, EngineMessagesReachEveryPageInOrder) {
    Sheet s;
    auto channel = std::make_unique<sheettest::SentChannel>();
    s.sheet.AttachChannel(channel.get());
    s.Open();
    emit channel->received(CDVMessage("2005 0"));
    emit channel->received(CDVMessage("2004 0"));
    // Only a has been created, yet b and c get each message too; the first message reaches all
    // three before the second one does.
    EXPECT_EQ(s.journal, (Journal{"a:message 2005", "b:message 2005", "c:message 2005", "a:message 2004",
                                  "b:message 2004", "c:message 2004"}));
    // The channel goes away while the sheet is still attached to it; the sheet must outlast that.
    channel.reset();
    EXPECT_TRUE(s.sheet.isVisible());
}

TEST(PropertySheetTest, APageMayRefuseToBeLeftOrShown) {
    Sheet s;
    s.Open();
    s.page[0]->refuseLeave = true;
    s.ClickTab(1);
    EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
    EXPECT_EQ(s.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(s.journal.empty());
    // Nor does OK get past it.
    QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(s.sheet.isVisible());
    EXPECT_TRUE(s.journal.empty());

    s.page[0]->refuseLeave = false;
    s.page[1]->refuseActivate = true;
    s.ClickTab(1);
    EXPECT_EQ(s.journal, (Journal{"b:init", "b:activate"}));
    EXPECT_EQ(s.sheet.GetActiveIndex(), 0);
    EXPECT_EQ(s.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(s.page[0]->isVisible());
}

TEST(PropertySheetTest, HelpGoesToTheActivePage) {
    std::vector<int64_t> topics;
    CHelpSeam seam;
    // A seam without a viewer cannot show help, so the button exists but is disabled. The viewer
    // is added before the next sheet is built.
    CHelpSeam::SetProgram(&seam);
    {
        Sheet s(CPropertySheet::kHelpButton);
        s.Open();
        EXPECT_FALSE(s.sheet.Button(QDialogButtonBox::Help)->isEnabled());
    }
    seam.SetViewer([&](CHelpSeam::Request, int64_t context) { topics.push_back(context); });
    {
        Sheet s(CPropertySheet::kHelpButton);
        s.Open();
        ASSERT_TRUE(s.sheet.Button(QDialogButtonBox::Help)->isEnabled());
        QTest::keyClick(s.page[0]->field, Qt::Key_F1);
        s.ClickTab(2);
        QTest::mouseClick(s.sheet.Button(QDialogButtonBox::Help), Qt::LeftButton);
        EXPECT_EQ(topics, (std::vector<int64_t>{101, 103}));
    }
    {
        // A sheet without a Help button answers F1 all the same.
        Sheet s(CPropertySheet::kNoButtons);
        s.Open();
        topics.clear();
        QTest::keyClick(s.page[0]->field, Qt::Key_F1);
        EXPECT_EQ(topics, (std::vector<int64_t>{101}));
    }
    // The seam is local, so the program-wide pointer must not be left pointing at it.
    CHelpSeam::SetProgram(nullptr);
}

}  // namespace

// A page that makes its fields when first shown, in a sheet already on screen, shows them; a field
// the page hid itself stays hidden.
TEST(PropertySheetTest, FieldsMadeOnFirstShowingAreShown) {
    class LatePage : public CPropertyPage {
      public:
        QLineEdit* shown = nullptr;
        QLineEdit* hidden = nullptr;

      protected:
        // Qt does not show a child made under a parent that is already visible until someone shows
        // it. hide() marks the second field as hidden on purpose, which tells it apart from the
        // first.
        void OnInitPage() override {
            shown = new QLineEdit(this);
            hidden = new QLineEdit(this);
            hidden->hide();
        }
    };
    CPropertySheet sheet("Properties", CPropertySheet::kNoButtons);
    auto* first = new LatePage;
    auto* second = new LatePage;
    sheet.AddPage(first);
    sheet.AddPage(second);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(1));
    for (LatePage* page : {first, second}) {
        ASSERT_NE(page->shown, nullptr);
        // isVisibleTo leaves the page's own state out, so it also works for the first page, which
        // is now behind the second.
        EXPECT_TRUE(page->shown->isVisibleTo(page));
        EXPECT_FALSE(page->hidden->isVisibleTo(page));
    }
    EXPECT_TRUE(second->shown->isVisible());
}
