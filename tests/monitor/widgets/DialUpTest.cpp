// "Select Dial-Up" and "Dialer Status" on the offscreen platform over shell scripts as this
// computer's dial commands: the entries listed, Connect dialling with its progress on view, Cancel
// ending a hanging dial's process group, a failure's words kept, no Connect without entries, and a
// dial that places no call closing "Dialer Status" at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/DialerStatusDlg.h"
#include "monitor/widgets/SelectDialUp.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtRaceCheck.h"
#include "tests/ui/QtTestApp.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList Items(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

template <class Dialog>
Dialog* Shown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// A monitor program whose dialer runs over the test's commands, and "Select Dial-Up" opened on it.
class DialUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = m_root.Path() + "/dial";
        std::filesystem::create_directories(m_dir);
        SetCommand("ListCommand", "printf 'Home DSL\\nMobile\\n'");
        SetCommand("DialCommand", "printf %s \"$DIAL_ENTRY\" > " + m_dir + "/entry; echo $$ > " + m_dir +
                                      "/group; until [ -e " + m_dir + "/release ]; do sleep 0.02; done");
        vantorix::SetText("DialOnDemand", "Name", "Mob");
        m_app = std::make_unique<CMonitorApp>(m_root.Path());
        m_app->SetDialUserID("alice");
        m_app->SetDialPassword("s3cret");
    }
    void TearDown() override {
        // A dialog's own dialogs are windows too, and go with it.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) windows.emplace_back(widget);
        for (QPointer<QWidget>& window : windows)
            delete window.data();
        m_app.reset();
    }

    static void SetCommand(const char* name, const std::string& command) {
        vantorix::SetText("DialOnDemand", name, command);
    }
    // Opens the dialog once the dialer runs; null when the entries never came.
    CSelectDialUp* Open(bool startDialer = true) {
        if (startDialer) {
            EXPECT_TRUE(m_app->LocalDialer().Start());
        }
        OpenSelectDialUp(*m_app, nullptr, [this](bool connected) { m_done = connected; });
        CSelectDialUp* dialog = Shown<CSelectDialUp>();
        if (!dialog || !WaitUntil([&] { return dialog->IsFilled(); })) return nullptr;
        return dialog;
    }
    // Connect, and "Dialer Status" once it shows the dial.
    CDialerStatusDlg* Connect(CSelectDialUp& dialog) {
        dialog.ConnectButton()->click();
        CDialerStatusDlg* status = dialog.findChild<CDialerStatusDlg*>();
        if (!status || !WaitUntil([&] { return status->StatusText()->text() == "Dialing"; })) return nullptr;
        return status;
    }
    pid_t DialGroup() {
        if (!WaitUntil([&] { return !ReadAll(m_dir + "/group").empty(); })) return 0;
        return std::stoi(ReadAll(m_dir + "/group"));
    }

    TempRoot m_root;
    std::string m_dir;
    std::unique_ptr<CMonitorApp> m_app;
    std::optional<bool> m_done;
};

TEST_F(DialUpTest, ConnectDialsTheChosenEntryWithProgressOnView) {
    CSelectDialUp* dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Select Dial-Up");
    EXPECT_EQ(Items(*dialog->Entries()), QStringList({"Home DSL", "Mobile"}));
    // The kept name picks the entry it begins; the fields keep the kept user and password.
    EXPECT_EQ(dialog->Entries()->currentText(), "Mobile");
    EXPECT_EQ(dialog->UserName()->text(), "alice");
    EXPECT_EQ(dialog->Password()->text(), "s3cret");
    EXPECT_TRUE(dialog->Entries()->isEnabled());
    EXPECT_TRUE(dialog->ConnectButton()->isEnabled());
    EXPECT_TRUE(dialog->grab().save("Vantorix-select-dial-up.png"));

    dialog->Entries()->setCurrentIndex(0);
    dialog->UserName()->setText("bob");
    CDialerStatusDlg* status = Connect(*dialog);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->windowTitle(), "Dialer Status");
    EXPECT_TRUE(status->isVisible());
    int32_t icon = status->IconId();
    ASSERT_TRUE(WaitUntil([&] { return status->IconId() != icon; })) << "the icon does not turn";
    EXPECT_TRUE(status->grab().save("Vantorix-dialer-status.png"));
    EXPECT_EQ(ReadAll(m_dir + "/entry"), "Home DSL");
    EXPECT_EQ(m_app->GetDialEntryName(), "Home DSL");
    EXPECT_EQ(m_app->LocalDialer().UserId(), "bob");

    // The link comes up: both windows close, the second as connected.
    std::ofstream(m_dir + "/release").put('\n');
    ASSERT_TRUE(WaitUntil([&] { return m_done.has_value(); }));
    EXPECT_TRUE(*m_done);
    EXPECT_FALSE(Shown<CDialerStatusDlg>());
}

TEST_F(DialUpTest, CancelEndsAHangingDial) {
    CSelectDialUp* dialog = Open();
    ASSERT_TRUE(dialog);
    CDialerStatusDlg* status = Connect(*dialog);
    ASSERT_TRUE(status);
    pid_t group = DialGroup();
    ASSERT_GT(group, 0);
    ASSERT_EQ(kill(-group, 0), 0);
    QPointer<CDialerStatusDlg> watched(status);
    status->CancelButton()->click();
    EXPECT_FALSE(status->CancelButton()->isEnabled());
    EXPECT_EQ(status->ErrorText()->text(), CDialerStatusDlg::kCancelling);
    ASSERT_TRUE(WaitUntil([&] { return !watched || !watched->isVisible(); }));
    EXPECT_TRUE(WaitUntil([&] { return kill(-group, 0) != 0; })) << "the dial's group outlived Cancel";
    EXPECT_FALSE(m_app->LocalDialer().IsDialing());
    // "Select Dial-Up" stays for another try; its Cancel ends it unconnected.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(m_done.has_value());
    dialog->reject();
    ASSERT_TRUE(m_done.has_value());
    EXPECT_FALSE(*m_done);
}

TEST_F(DialUpTest, AFailedDialKeepsItsWordsUntilCancel) {
    SetCommand("DialCommand", "echo 'NO CARRIER'; exit 3");
    CSelectDialUp* dialog = Open();
    ASSERT_TRUE(dialog);
    dialog->ConnectButton()->click();
    CDialerStatusDlg* status = dialog->findChild<CDialerStatusDlg*>();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WaitUntil([&] { return !m_app->LocalDialer().IsDialing(); }));
    ASSERT_TRUE(WaitUntil([&] { return status->ErrorText()->text() == "NO CARRIER"; }));
    WaitUntil([] { return false; }, 100);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->CancelButton()->isEnabled());
    status->CancelButton()->click();
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DialUpTest, WithoutEntriesNoConnect) {
    struct Case {
        const char* what;
        std::string listCommand;
        bool startDialer;
    };
    const Case cases[] = {
        {"no list command and no name", "", true},
        {"an empty list", "true", true},
        {"no dialer thread", "printf 'Home DSL\\n'", false},
    };
    vantorix::SetText("DialOnDemand", "Name", "");
    for (const Case& c : cases) {
        SetCommand("ListCommand", c.listCommand);
        m_app = std::make_unique<CMonitorApp>(m_root.Path());
        CSelectDialUp* dialog = Open(c.startDialer);
        ASSERT_TRUE(dialog) << c.what;
        EXPECT_EQ(Items(*dialog->Entries()), QStringList({CSelectDialUp::kNoEntries})) << c.what;
        EXPECT_FALSE(dialog->ConnectButton()->isEnabled()) << c.what;
        if (c.startDialer) {
            EXPECT_TRUE(dialog->grab().save("Vantorix-select-dial-up-none.png"));
        }
        delete dialog;
    }
}

TEST_F(DialUpTest, ADialThatPlacesNoCallClosesDialerStatusAtOnce) {
    // Entries listed, but nothing to dial with: the link counts as there and no call is made.
    SetCommand("DialCommand", "");
    CSelectDialUp* dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->Entries()->isEnabled());
    EXPECT_FALSE(dialog->UserName()->isEnabled());
    ASSERT_TRUE(dialog->ConnectButton()->isEnabled());
    dialog->ConnectButton()->click();
    EXPECT_FALSE(Shown<CDialerStatusDlg>());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(m_done.has_value());
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/entry"));
}

}  // namespace
