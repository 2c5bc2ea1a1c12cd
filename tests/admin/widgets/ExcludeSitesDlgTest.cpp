// The report's exclude list: names kept in lower case and each once, removal of the selected lines,
// and the caller's list changed on OK only. Picture: BFTrevallo-exclude-sites.png.
#include "admin/widgets/ExcludeSitesDlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "tests/admin/widgets/WidgetTestKit.h"
#include "tests/platform/TempRoot.h"

namespace {

using namespace widgettest;

TEST(ExcludeSitesDlgTest, AddsOnceInLowerCaseAndRemovesTheSelected) {
    TempRoot root;
    std::vector<std::string> sites{"ads.example"};
    CExcludeSitesDlg dialog(sites);
    dialog.show();
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    EXPECT_FALSE(dialog.RemoveButton()->isEnabled());

    dialog.SiteBox()->setText("*.News.Example");
    ASSERT_TRUE(dialog.AddButton()->isEnabled());
    dialog.AddButton()->click();
    EXPECT_TRUE(dialog.SiteBox()->text().isEmpty());
    ASSERT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.List()->item(1)->text(), "*.news.example");

    // The same name in capitals is said and not added.
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    dialog.SiteBox()->setText("ADS.EXAMPLE");
    dialog.AddButton()->click();
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{CExcludeSitesDlg::kAlreadyListed});
    EXPECT_EQ(dialog.List()->count(), 2);

    dialog.SiteBox()->setText("c.example");
    emit dialog.SiteBox()->returnPressed();
    ASSERT_EQ(dialog.List()->count(), 3);
    EXPECT_TRUE(dialog.isVisible());

    // One line selected is copied into the field; every selected line goes.
    dialog.List()->item(1)->setSelected(true);
    EXPECT_EQ(dialog.SiteBox()->text(), "*.news.example");
    dialog.List()->item(0)->setSelected(true);
    ASSERT_TRUE(dialog.grab().save("BFTrevallo-exclude-sites.png"));
    ASSERT_TRUE(dialog.RemoveButton()->isEnabled());
    dialog.RemoveButton()->click();
    ASSERT_EQ(dialog.List()->count(), 1);
    EXPECT_EQ(dialog.List()->item(0)->text(), "c.example");
    EXPECT_FALSE(dialog.RemoveButton()->isEnabled());

    EXPECT_EQ(sites, std::vector<std::string>{"ads.example"});
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sites, std::vector<std::string>{"c.example"});
}

TEST(ExcludeSitesDlgTest, CancelKeepsTheCallersList) {
    TempRoot root;
    std::vector<std::string> sites{"a.example", "b.example"};
    CExcludeSitesDlg dialog(sites);
    dialog.show();
    dialog.List()->item(0)->setSelected(true);
    dialog.RemoveButton()->click();
    dialog.reject();
    EXPECT_EQ(sites, (std::vector<std::string>{"a.example", "b.example"}));
}

}  // namespace
