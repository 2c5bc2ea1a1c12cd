#include "admin/widgets/EngineLoginDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "admin/core/ServerList.h"
#include "admin/core/TrevalloApp.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using widgettest::ModalDriver;
using widgettest::WaitFor;

// Saves servers "s00", "s01", ... with port 1000 + i, user "u<i>" and, for odd i, password "p<i>".
void SaveServers(int count) {
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        CServerList list = CServerList::Load();
        list.Choose({(i < 10 ? "s0" : "s") + n, 1000 + i, "u" + n, i % 2 ? "p" + n : ""}, true);
    }
}

class EngineLoginDlgTest : public ::testing::Test {
  protected:
    TempRoot m_root;
    CTrevalloApp m_app{"/opt/quobrel/BFTrevallo", ""};
};

TEST_F(EngineLoginDlgTest, OffersTheTenNewestServersNewestFirst) {
    SaveServers(12);
    m_app.SetTypedPassword("left over");
    CEngineLoginDlg dialog(m_app);
    EXPECT_EQ(m_app.TypedPassword(), "");
    QComboBox* servers = dialog.ServerBox();
    ASSERT_EQ(servers->count(), 10);
    EXPECT_EQ(servers->itemText(0), "s11");
    EXPECT_EQ(servers->itemText(9), "s02");
    // The newest fills the fields; its stored password checks "Remember Password".
    EXPECT_EQ(servers->currentText(), "s11");
    EXPECT_EQ(dialog.PortBox()->text(), "1011");
    EXPECT_EQ(dialog.UserBox()->text(), "u11");
    EXPECT_EQ(dialog.PasswordBox()->text(), "p11");
    EXPECT_TRUE(dialog.RememberBox()->isChecked());

    // Choosing a row fills that server's values; the check box stays as it is.
    servers->setCurrentIndex(3);
    emit servers->activated(3);
    EXPECT_EQ(servers->currentText(), "s08");
    EXPECT_EQ(dialog.PortBox()->text(), "1008");
    EXPECT_EQ(dialog.UserBox()->text(), "u8");
    EXPECT_EQ(dialog.PasswordBox()->text(), "");
    EXPECT_TRUE(dialog.RememberBox()->isChecked());
}

TEST_F(EngineLoginDlgTest, FirstStartOffersLocalhost) {
    CEngineLoginDlg dialog(m_app);
    EXPECT_EQ(dialog.ServerBox()->currentText(), "localhost");
    EXPECT_EQ(dialog.PortBox()->text(), "913");
    EXPECT_FALSE(dialog.RememberBox()->isChecked());
}

TEST_F(EngineLoginDlgTest, OkStoresTheServerAsNewest) {
    SaveServers(3);  // behind the "localhost" of a list never stored
    struct Case {
        const char* name;
        bool remember;
        const char* password;
        std::vector<std::string> names;  // the saved list afterwards, oldest first
        bool added;
    };
    const Case cases[] = {
        // The same name moves to the end instead of being added twice.
        {"s00", true, "pw", {"localhost", "s01", "s02", "s00"}, false},
        // A name that differs only in case is another entry.
        {"S01", true, "pw", {"localhost", "s01", "s02", "s00", "S01"}, true},
        // Without "Remember Password" the stored password is empty, yet the typed one is used.
        {"s02", false, "typed", {"localhost", "s01", "s00", "S01", "s02"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEngineLoginDlg dialog(m_app);
        dialog.ServerBox()->setEditText(c.name);
        dialog.PortBox()->setText("2000");
        dialog.UserBox()->setText("admin");
        dialog.PasswordBox()->setText(c.password);
        dialog.RememberBox()->setChecked(c.remember);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.AddedServer(), c.added);
        EXPECT_EQ(m_app.TypedPassword(), c.password);
        CServerList list = CServerList::Load();
        std::vector<std::string> names;
        for (const CServerEntry& e : list.Entries())
            names.push_back(e.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(list.LastPort(), 2000);
        EXPECT_EQ(list.LastUserId(), "admin");
        EXPECT_EQ(list.LastPassword(), c.remember ? c.password : "");
    }
}

TEST_F(EngineLoginDlgTest, PortOutsideTheRangeKeepsTheDialogOpen) {
    for (const char* port : {"32001", "-1", "abc"}) {
        SCOPED_TRACE(port);
        int before = CServerList::Load().LastPort();
        CEngineLoginDlg dialog(m_app);
        dialog.PortBox()->setText(port);
        ModalDriver driver;
        driver.Then(ModalDriver::CloseBox);
        dialog.show();
        dialog.accept();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(driver.BoxTexts(),
                  std::vector<std::string>{"Please enter an integer between 0 and 32000."});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(CServerList::Load().LastPort(), before);
        dialog.PortBox()->setText("32000");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(CServerList::Load().LastPort(), 32000);
    }
}

}  // namespace
