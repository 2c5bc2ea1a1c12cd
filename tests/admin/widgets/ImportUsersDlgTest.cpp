// The import of users driven as an administrator drives it, against a real engine with a SOCKS
// service that checks the engine's users: the file picked, columns mapped in the Field Mapping
// dialog, the users and groups sent, the engine's files written, and the imported passwords taken
// by SOCKS logins from curl. Pictures go to the working folder: BFTrevallo-import-users.png and
// BFTrevallo-import-complete.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "admin/core/TrevalloSettings.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserItems.h"
#include "admin/widgets/FieldMappingDlg.h"
#include "admin/widgets/ImportUsersDlg.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/PasswordScrambler.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"

namespace {

using namespace widgettest;

// A SOCKS service on a free loopback port that logs in the engine's users, written into the state
// folder before the engine starts; 0 when it could not be written.
int WriteSocksService() {
    int port = test::FreePortRun(1);
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QString(std::getenv("BUILD_BIN")) + "/engine_WriteServices",
                 {"socks", QString("%1:users").arg(port)});
    return writer.waitForFinished(60000) && writer.exitCode() == 0 ? port : 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Frames the program sent with that code.
size_t Sent(const Relay& relay, int code) {
    return std::count_if(relay.Texts().begin(), relay.Texts().end(),
                         [code](const std::string& text) { return std::atoi(text.c_str()) == code; });
}

class ImportUsersDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(m_socksPort, 0);
        ASSERT_NE(m_engine.Port(), 0) << m_engine.Log();
        m_program = std::make_unique<Program>(m_relay.Port());
        ASSERT_TRUE(m_program->LoggedIn());
        m_program->frame.show();
        Users().Refresh();
    }
    CServerConnection& Connection() const { return *m_program->frame.Connections().Connections()[0]; }
    CDVUsers& Users() const { return *Connection().UsersAndGroups()->Users(); }
    std::string DataFile(const char* extension) const {
        return Slurp(m_root.Path() + "/Brackenfold/Data/Brackenfold" + extension);
    }
    // curl through the SOCKS service as that user: whether the origin's page arrived.
    bool SocksLogin(const std::string& user, const std::string& password, int originPort) const {
        QProcess curl;
        curl.start("curl", {"-sS", "--max-time", "20", "--socks5", QString("127.0.0.1:%1").arg(m_socksPort),
                            "--proxy-user", QString::fromStdString(user + ":" + password),
                            QString("http://127.0.0.1:%1/page").arg(originPort)});
        curl.waitForFinished(60000);
        return curl.exitCode() == 0 && curl.readAllStandardOutput() == "xxxx";
    }
    // Picks the file in the program's file picker, checking it opened in `folder`.
    static ModalDriver::Step PickFile(const std::string& path, const std::string& folder) {
        return [path, folder](QWidget* modal) {
            auto* picker = dynamic_cast<QFileDialog*>(modal);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->directory().absolutePath().toStdString(),
                      std::filesystem::canonical(folder).string());
            // Typed into the name box, as a person does; selectFile leaves a focused box alone.
            auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(path));
            static_cast<QDialog*>(picker)->accept();
        };
    }

    // The import from its start, a driver of its own answering the windows in turn; the texts of the
    // boxes shown.
    std::vector<std::string> Import(std::vector<ModalDriver::Step> steps) {
        ModalDriver driver;
        // A step that failed leaves its window to close, not to hang the test.
        for (ModalDriver::Step& step : steps)
            driver.Then([step = std::move(step)](QWidget* modal) {
                step(modal);
                if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && HasFatalFailure())
                    dialog->reject();
            });
        ImportUsers(Connection(), &m_program->frame);
        EXPECT_TRUE(driver.Done());
        return driver.BoxTexts();
    }

    TempRoot m_root;
    int m_socksPort = WriteSocksService();
    EngineProcess m_engine;
    Relay m_relay{m_engine.Port()};
    std::unique_ptr<Program> m_program;
};

std::vector<std::string> Rows(const QTreeWidget& list, int column) {
    std::vector<std::string> rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        rows.push_back(list.topLevelItem(row)->text(column).toStdString());
    return rows;
}

// CR LF, a quoted comma, the ID in the second column, a new group on three lines under a header the
// program does not know, a duplicate line, and an existing user (in other case) with a new password.
TEST_F(ImportUsersDlgTest, FileImportedOnceAndItsPasswordsLogInThroughSocks) {
    Origin origin(m_root.Path() + "/www", {{"page", 4}});
    ASSERT_TRUE(WaitFor([&] {
        QTcpSocket probe;
        probe.connectToHost("127.0.0.1", static_cast<quint16>(m_socksPort));
        return probe.waitForConnected(200);
    })) << m_engine.Log();
    CUser zed;
    zed.m_userId = "imp-zed";
    zed.m_password = "old";
    zed.m_fullName = "Zed";
    Users().SendUser(zed, CFG_ADD_USER);
    ASSERT_TRUE(WaitFor([&] { return Users().FindUser("imp-zed") != nullptr; }));
    ASSERT_TRUE(SocksLogin("imp-zed", "old", origin.Port()));

    const std::string folder = m_root.Path() + "/import";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/users.csv";
    Write(file, std::string("Real Name,User ID,Password,Team\r\n") + "\"Imp, Ann\",imp-ann,a1,importers\r\n" +
                    "Imp Bo,imp-bo,b1,importers\r\n" + "Imp Cy,imp-cy,c1,importers\r\n" +
                    "Ann Again,imp-ann,zz,importers\r\n" + ",IMP-ZED,new-pass,\r\n");

    CImportUsersDlg* dialog = nullptr;
    std::vector<ModalDriver::Step> steps{PickFile(file, std::filesystem::temp_directory_path().string())};
    // The headers that name fields are mapped; the real name is unmapped with the Mapping button.
    steps.push_back([&](QWidget* modal) {
        dialog = dynamic_cast<CImportUsersDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTreeWidget* list = dialog->MappingList();
        EXPECT_EQ(Rows(*list, 0), (std::vector<std::string>{"Real Name", "User ID", "Password", "Team"}));
        EXPECT_EQ(Rows(*list, 1), (std::vector<std::string>{"Real Name", "User ID", "Password", ""}));
        EXPECT_TRUE(dialog->HeaderBox()->isChecked());
        EXPECT_FALSE(dialog->MappingButton()->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_TRUE(dialog->MappingButton()->isEnabled());
        QTimer::singleShot(0, dialog->MappingButton(), &QPushButton::click);
    });
    steps.push_back([&](QWidget* modal) {
        auto* mapping = dynamic_cast<CFieldMappingDlg*>(modal);
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(mapping->FieldBox()->currentText(), "Real Name");
        EXPECT_EQ(mapping->FieldBox()->itemText(0), "");
        mapping->FieldBox()->setCurrentIndex(0);
        mapping->accept();
    });
    // "Team" becomes the group by a double click on its row.
    steps.push_back([&](QWidget* modal) {
        ASSERT_EQ(modal, dialog);
        QTimer::singleShot(0, dialog, [dialog] {
            QTreeWidget* list = dialog->MappingList();
            QRect row = list->visualItemRect(list->topLevelItem(3));
            // As the window system delivers it: a click, then the double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        });
    });
    steps.push_back([&](QWidget* modal) {
        auto* mapping = dynamic_cast<CFieldMappingDlg*>(modal);
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(mapping->FieldBox()->currentIndex(), 0);
        mapping->FieldBox()->setCurrentText("Group");
        mapping->accept();
    });
    steps.push_back([&](QWidget* modal) {
        ASSERT_EQ(modal, dialog);
        EXPECT_EQ(Rows(*dialog->MappingList(), 1),
                  (std::vector<std::string>{"", "User ID", "Password", "Group"}));
        EXPECT_TRUE(dialog->grab().save("BFTrevallo-import-users.png"));
        QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
    });
    steps.push_back([&](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_TRUE(box->grab().save("BFTrevallo-import-complete.png"));
        ModalDriver::CloseBox(modal);
    });
    EXPECT_EQ(Import(std::move(steps)),
              std::vector<std::string>{Format(trevallo::kImportComplete, "3", "1", "1", "1")});
    EXPECT_EQ(trevallo::GetImportFolder("UserImportDir"), folder);
    ASSERT_TRUE(WaitFor([&] { return Sent(m_relay, CFG_END_USER_BATCH) == 1; }));
    EXPECT_EQ((std::array{Sent(m_relay, CFG_BEGIN_USER_BATCH), Sent(m_relay, CFG_END_USER_BATCH),
                          Sent(m_relay, CFG_ADD_GROUP), Sent(m_relay, CFG_ADD_GROUP_MEMBER)}),
              (std::array<size_t, 4>{1, 1, 1, 2}));

    // The batch's end saved both files: each user once, the group once with each member once.
    const std::vector<std::string> members{"imp-ann", "imp-bo", "imp-cy"};
    auto filesHoldTheImport = [&] {
        std::string users = DataFile(".Users"), groups = DataFile(".UserGroups");
        auto stored = [](const std::string& id) { return ScramblePassword(CUser::kScrambleKey, id); };
        for (const std::string& id : members)
            if (Occurrences(users, stored(id)) != 1 || Occurrences(groups, id) != 1) return false;
        return Occurrences(users, stored("imp-zed")) == 1 && Occurrences(users, stored("IMP-ZED")) == 0 &&
               Occurrences(groups, "importers") == 1 && Occurrences(groups, "imp-zed") == 0;
    };
    EXPECT_TRUE(WaitFor(filesHoldTheImport)) << m_engine.Log();
    EXPECT_TRUE(WaitFor([&] { return Users().FindUser("imp-zed")->m_password == "new-pass"; }));
    EXPECT_EQ(Users().FindUser("imp-zed")->m_fullName, "Zed");
    EXPECT_EQ(Users().FindUser("imp-ann")->m_fullName, "");

    EXPECT_TRUE(SocksLogin("imp-zed", "new-pass", origin.Port()));
    EXPECT_FALSE(SocksLogin("imp-zed", "old", origin.Port()));
    EXPECT_TRUE(SocksLogin("imp-ann", "a1", origin.Port()));
    EXPECT_FALSE(SocksLogin("imp-ann", "zz", origin.Port()));
}

// 387 keeps the dialog open and sends nothing; 388, for a file gone before the dialog opens or
// before OK, sends at most the empty batch. The engine's users stay as they were.
TEST_F(ImportUsersDlgTest, RefusedImportsChangeNothing) {
    const std::string unmapped = m_root.Path() + "/unmapped.csv";
    Write(unmapped, "Name,Mail\r\nimp-nobody,n@example.test\r\n");
    const std::string gone = m_root.Path() + "/gone.csv";
    Write(gone, "User ID\r\nimp-gone\r\n");

    CImportUsersDlg* dialog = nullptr;
    auto pressOk = [&](std::vector<std::string> mapTo, std::function<void()> before = {}) {
        return [&dialog, mapTo, before](QWidget* modal) {
            dialog = dynamic_cast<CImportUsersDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(Rows(*dialog->MappingList(), 1), mapTo);
            if (before) before();
            QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
        };
    };
    auto warning = [](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        ModalDriver::CloseBox(modal);
    };
    std::vector<std::string> boxes =
        Import({PickFile(unmapped, std::filesystem::temp_directory_path().string()), pressOk({"", ""}),
                warning, [&](QWidget* modal) {
                    ASSERT_EQ(modal, dialog);
                    EXPECT_EQ(dialog->focusWidget(), dialog->MappingList());
                    dialog->reject();
                }});
    EXPECT_EQ(boxes, std::vector<std::string>{trevallo::kImportNeedsMapping});
    EXPECT_EQ(Sent(m_relay, CFG_BEGIN_USER_BATCH), 0u);

    // Gone before OK: the batch codes alone.
    const std::string error = Format(trevallo::kErrorOpening, gone.c_str());
    boxes = Import({PickFile(gone, m_root.Path()),
                    pressOk({"User ID"}, [&] { std::filesystem::rename(gone, gone + ".away"); }), warning});
    EXPECT_EQ(boxes, std::vector<std::string>{error});

    // Gone once picked: the box instead of the dialog, and nothing sent.
    std::filesystem::rename(gone + ".away", gone);
    boxes = Import({[&](QWidget* modal) {
                        PickFile(gone, m_root.Path())(modal);
                        std::filesystem::remove(gone);
                    },
                    warning});
    EXPECT_EQ(boxes, std::vector<std::string>{error});

    // The empty batch is the last thing sent.
    ASSERT_TRUE(WaitFor([&] { return Sent(m_relay, CFG_END_USER_BATCH) == 1; }));
    EXPECT_EQ(Sent(m_relay, CFG_BEGIN_USER_BATCH), 1u);
    for (int code : {CFG_ADD_USER, CFG_MODIFY_USER, CFG_ADD_GROUP, CFG_ADD_GROUP_MEMBER})
        EXPECT_EQ(Sent(m_relay, code), 0u) << code;
    EXPECT_EQ(Users().Records().size(), 0u);
    EXPECT_EQ(Occurrences(DataFile(".Users"), ScramblePassword(CUser::kScrambleKey, "imp-gone")), 0u);
}

// With the header box cleared the first line is a user too, its column mapped by hand.
TEST_F(ImportUsersDlgTest, FirstLineImportedWhenNotAHeader) {
    const std::string file = m_root.Path() + "/plain.csv";
    Write(file, "imp-first,p1\nimp-second,p2\n");
    CImportUsersDlg* dialog = nullptr;
    std::vector<std::string> boxes =
        Import({PickFile(file, std::filesystem::temp_directory_path().string()),
                [&](QWidget* modal) {
                    dialog = dynamic_cast<CImportUsersDlg*>(modal);
                    ASSERT_NE(dialog, nullptr);
                    EXPECT_EQ(Rows(*dialog->MappingList(), 0), (std::vector<std::string>{"imp-first", "p1"}));
                    dialog->HeaderBox()->click();
                    dialog->MappingList()->setCurrentItem(dialog->MappingList()->topLevelItem(0));
                    QTimer::singleShot(0, dialog->MappingButton(), &QPushButton::click);
                },
                [](QWidget* modal) {
                    auto* mapping = dynamic_cast<CFieldMappingDlg*>(modal);
                    ASSERT_NE(mapping, nullptr);
                    mapping->FieldBox()->setCurrentText("User ID");
                    mapping->accept();
                },
                [&](QWidget* modal) {
                    ASSERT_EQ(modal, dialog);
                    EXPECT_FALSE(dialog->HeaderBox()->isChecked());
                    QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
                },
                ModalDriver::CloseBox});
    EXPECT_EQ(boxes, std::vector<std::string>{Format(trevallo::kImportComplete, "2", "0", "0", "0")});
    EXPECT_TRUE(WaitFor([&] { return Users().FindUser("imp-first") && Users().FindUser("imp-second"); }));
}

// The engine going away while the dialog is open: its connection's end is told, the dialog closes and
// nothing is sent.
TEST_F(ImportUsersDlgTest, DialogClosesWithItsConnection) {
    const std::string file = m_root.Path() + "/users.csv";
    Write(file, "User ID\r\nimp-late\r\n");
    // With Activity open: its list lets go of the item when the connection goes.
    m_program->Select("Activity");
    ModalDriver driver;
    driver.Then(PickFile(file, std::filesystem::temp_directory_path().string()));
    driver.Then([&](QWidget* modal) {
        ASSERT_NE(dynamic_cast<CImportUsersDlg*>(modal), nullptr);
        kill(m_engine.Pid(), SIGTERM);
    });
    driver.Then(ModalDriver::CloseBox);
    bool outlived = false;
    driver.Then([&](QWidget* modal) {
        outlived = true;
        static_cast<QDialog*>(modal)->reject();
    });
    ImportUsers(Connection(), &m_program->frame);
    EXPECT_FALSE(outlived) << "the dialog outlived its connection";
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{trevallo::kConnectionClosed});
    EXPECT_TRUE(m_program->frame.Connections().Connections().empty());
    EXPECT_EQ(Sent(m_relay, CFG_BEGIN_USER_BATCH), 0u);
}

}  // namespace
