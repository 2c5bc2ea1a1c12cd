// The main dialog and "Pick IP Address": what they show, what OK takes, and their pictures.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "client-setup/core/BrowserIni.h"
#include "client-setup/core/SetupStrings.h"
#include "client-setup/widgets/BrowserSetupDlg.h"
#include "client-setup/widgets/MessageBoxPrompts.h"
#include "client-setup/widgets/PickIPDlg.h"
#include "tests/client-setup/flow/SetupFakes.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/QtTestApp.h"

namespace {

// Drives the two dialogs as a user would and checks the values they show, the state they write
// back and the boxes they raise. The fixture fills the state before each test that uses it, with
// the same new host for both browsers, so pressing OK is refused only after a test edits a field.
// The setup steps then run against a temporary program folder, whose ini shows the result. The
// address dialog needs none of this and is tested on its own.
class SetupDialogTest : public ::testing::Test {
  protected:
    SetupDialogTest() : setup(state, tree.places, prompts, dialogs) {
        state.ieOldHost = "proxy.example";
        state.ieOldPort = 3128;
        state.nsOldHost = "";
        state.ieNewHost = state.nsNewHost = "198.51.100.2";
        state.ieNewPort = state.nsNewPort = 80;
    }

    SetupTree tree;
    CBrowserSetupState state;
    CMessageBoxPrompts prompts;
    ScriptedDialogs dialogs;
    // Declared last because it is built from the members above: they are constructed in order of
    // declaration, and destroyed after it.
    CBrowserSetup setup;
};

TEST_F(SetupDialogTest, ShowsTheStateAndOkRunsTheSteps) {
    CBrowserSetupDlg dialog(state, setup);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), setup_text::kDialogCaption);
    EXPECT_TRUE(dialog.Desktop().change->isChecked());
    EXPECT_EQ(dialog.Desktop().oldHost->text(), "proxy.example");
    EXPECT_EQ(dialog.Desktop().oldPort->value(), 3128);
    EXPECT_EQ(dialog.Firefox().newHost->text(), "198.51.100.2");
    EXPECT_EQ(dialog.Firefox().newPort->value(), 80);
    ASSERT_TRUE(dialog.grab().save("BFClientSetup-main-dialog.png"));

    // No name to change to, then hosts that differ: a box each, and the dialog stays.
    qttest::ModalDriver driver;
    driver.Then(qttest::ModalDriver::CloseBox);
    driver.Then(qttest::ModalDriver::CloseBox);
    // A single blank counts as no host.
    dialog.Firefox().newHost->setText(" ");
    dialog.accept();
    dialog.Firefox().newHost->setText("10.0.0.1");
    dialog.accept();
    ASSERT_EQ(driver.BoxTexts(),
              (std::vector<std::string>{setup_text::kHostNeeded, setup_text::kHostsDiffer}));
    EXPECT_EQ(dialog.Firefox().newPort->minimum(), 1);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is the result of a dialog that has not been accepted, so neither refused OK has ended it.
    EXPECT_EQ(dialog.result(), 0);

    // Firefox kept: OK goes through and the ini gets the desktop's host.
    dialog.Firefox().keep->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(state.nsChange, 0);
    // The edited host is still stored although Firefox is not to be changed; nsChange is what
    // tells the two apart.
    EXPECT_EQ(state.nsNewHost, "10.0.0.1");
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).server, "198.51.100.2");
}

TEST(PickIPDlg, PreselectsAndTakesAnyAddress) {
    CPickIPDlg dialog({"192.168.0.1", "203.0.113.5"}, "203.0.113.5", true);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Pick IP Address");
    // Two addresses from the list and the entry for any address.
    EXPECT_EQ(dialog.Addresses()->count(), 3);
    EXPECT_EQ(dialog.Addresses()->currentText(), "203.0.113.5");
    EXPECT_TRUE(dialog.Bind()->isChecked());
    ASSERT_TRUE(dialog.grab().save("BFClientSetup-pick-ip-address.png"));
    CPickedAddress picked = dialog.Choice();
    EXPECT_EQ(picked.address, "203.0.113.5");
    EXPECT_FALSE(picked.any);
    dialog.Addresses()->setCurrentText(setup_text::kAnyAddress);
    picked = dialog.Choice();
    // The entry's label is turned into the wildcard address, and `any` is set beside it.
    EXPECT_EQ(picked.address, "0.0.0.0");
    EXPECT_TRUE(picked.any);

    // A preselected address that is not in the list falls back to the first one.
    CPickIPDlg unknown({"192.168.0.1", "203.0.113.5"}, "10.9.9.9", false);
    EXPECT_EQ(unknown.Addresses()->currentText(), "192.168.0.1");
    EXPECT_FALSE(unknown.Bind()->isChecked());
}

}  // namespace
