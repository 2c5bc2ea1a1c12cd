// The settings forms and status views against a real engine: Prefetch's values by name with its
// range checks and filters, Performance polling one snapshot at a time, and a login password changed
// through its verification, a save the engine could not store said, and the user options. Pictures
// go to the working folder: BFTrevallo-performance.png, BFTrevallo-prefetch-range.png,
// BFTrevallo-prefetch-not-stored.png, BFTrevallo-verify-password.png and BFTrevallo-user-options-range.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <signal.h>

#include <thread>

#include "admin/core/AdministrationItems.h"
#include "admin/core/TextHelpers.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/PrefetchOptionsView.h"
#include "admin/widgets/StatusViews.h"
#include "admin/widgets/UserOptionsView.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/Filter.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "ui/core/HelpSeam.h"

namespace {

using namespace widgettest;

std::optional<uint32_t> EngineValue(const char* section, const char* name) {
    return registry::GetDword(Hive::Users, kEngineKey + section, name);
}

// The window with a modal box drawn over its middle, as a person sees it.
void SaveWithModal(QWidget& window, QWidget& modal, const char* file) {
    QImage picture = window.grab().toImage();
    QPainter painter(&picture);
    QPixmap box = modal.grab();
    painter.drawPixmap((picture.width() - box.width()) / 2, (picture.height() - box.height()) / 2, box);
    painter.end();
    ASSERT_TRUE(picture.save(file));
}

// Leaves a field as a person does: the focus goes elsewhere.
void Leave(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
    emit edit->editingFinished();
}

TEST(FormViewsTest, PrefetchValuesRangesAndFilters) {
    TempRoot root;
    // A begin time the form shows rounded: 5.5 s.
    registry::SetDword(Hive::Users, kEngineKey + "HTTP Prefetch", "OkayToPrefetchAfter", 5500);
    std::optional<EngineProcess> engine(std::in_place);
    ASSERT_NE(engine->Port(), 0) << engine->Log();
    auto program = std::make_unique<Program>(engine->Port());
    ASSERT_TRUE(program->LoggedIn());
    program->frame.show();
    program->Select("Prefetch");
    auto* view = program->Pane<CPrefetchOptionsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    EXPECT_EQ(view->Field("OkayToPrefetchAfter")->text(), "5");
    EXPECT_EQ(view->Field("MaxThreads")->text().toUInt(), EngineValue("HTTP Prefetch", "MaxThreads"));

    Leave(view->Field("MaxThreads"), "3");
    ASSERT_TRUE(WaitFor([] { return EngineValue("HTTP Prefetch", "MaxThreads") == 3u; }));
    // Untouched, the begin time went back as it came.
    EXPECT_EQ(EngineValue("HTTP Prefetch", "OkayToPrefetchAfter"), 5500u);

    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        SaveWithModal(program->frame, *modal, "BFTrevallo-prefetch-range.png");
        ModalDriver::CloseBox(modal);
    });
    Leave(view->Field("MaxThreads"), "6");
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{"Please enter an integer between 1 and 5."});
    // Nothing was written; the refused field has the focus again, and the program may not close.
    EXPECT_EQ(program->frame.focusWidget(), view->Field("MaxThreads"));
    EXPECT_FALSE(program->document.QueryClose());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(EngineValue("HTTP Prefetch", "MaxThreads"), 3u);
    view->Field("MaxThreads")->setText("3");

    // A filter added: its row comes with the engine's notice, after the engine's own.
    const int filters = view->Filters()->count();
    EXPECT_EQ(filters, static_cast<int>(view->Item()->Records().size()));
    view->NewFilter()->setText("cgi-bin");
    EXPECT_TRUE(view->AddButton()->isEnabled());
    view->AddButton()->click();
    ASSERT_TRUE(WaitFor([&] { return view->Filters()->count() == filters + 1; }));
    EXPECT_EQ(view->Filters()->item(filters)->text(), "cgi-bin");
    EXPECT_TRUE(view->NewFilter()->text().isEmpty());

    // Another node and back: the begin time is still 5.5 s in the engine.
    program->Select("Performance");
    program->Select("Prefetch");
    view = program->Pane<CPrefetchOptionsView>();
    ASSERT_TRUE(WaitFor([&] { return view && view->Form()->Complete(); }));
    EXPECT_EQ(view->Field("MaxThreads")->text(), "3");
    EXPECT_EQ(view->Filters()->count(), filters + 1);
    program.reset();
    EXPECT_EQ(EngineValue("HTTP Prefetch", "OkayToPrefetchAfter"), 5500u);

    // The filter survives the engine's restart.
    engine.reset();
    engine.emplace();
    ASSERT_NE(engine->Port(), 0) << engine->Log();
    CTrevalloDoc document;
    CServerConnection admin(&document, {"localhost", engine->Port(), "", ""}, "", trevallo::ProgramVersion());
    admin.Open();
    ASSERT_TRUE(WaitFor([&] { return admin.GetState() == CServerConnection::State::kLoggedIn; }));
    CDVMachineItem* prefetch = admin.GetItem(4);
    ASSERT_EQ(prefetch->Name(), "Prefetch");
    prefetch->Refresh();
    ASSERT_TRUE(WaitFor([&] { return prefetch->Records().size() == static_cast<size_t>(filters) + 1; }));
    EXPECT_EQ(static_cast<const CFilter&>(*prefetch->Records().back()).m_pattern, "cgi-bin");
}

// The engine's state folder on a small file system of its own, in a mount namespace of its own, so
// the test can fill it while the engine runs. (A read-only remount is refused while the engine holds
// its hives open for writing: the kernel answers "busy".)
class FullStateEngine {
  public:
    FullStateEngine()
        : engine({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                  "set -e; mount -t tmpfs -o size=16m tmpfs /mnt; cp -a \"$QUOBREL_ROOT/.\" /mnt/;"
                  " mount --bind /mnt \"$QUOBREL_ROOT\"; exec \"$0\""}) {}
    // True when nothing more can be written to the state folder.
    bool Fill() {
        std::string pid = std::to_string(engine.Pid());
        std::string command =
            "nsenter --target " + pid +
            " --user --mount --preserve-credentials sh -c 'dd if=/dev/zero"
            " of=\"$QUOBREL_ROOT/filler\" bs=64k 2>/dev/null; test -s \"$QUOBREL_ROOT/filler\"'";
        return std::system(command.c_str()) == 0;
    }
    EngineProcess engine;
};

bool NamespacesWork() {
    return std::system("unshare --user --map-root-user --mount mount -t tmpfs tmpfs /mnt 2>/dev/null") == 0;
}

TEST(FormViewsTest, PrefetchSavedOnAFullStateFolderSaysWhatDidNotTake) {
    if (!NamespacesWork()) GTEST_SKIP() << "no user and mount namespaces here";
    TempRoot root;
    registry::SetDword(Hive::Users, kEngineKey + "HTTP Prefetch", "MaxThreads", 2);
    FullStateEngine state;
    ASSERT_NE(state.engine.Port(), 0) << state.engine.Log();
    Program program(state.engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    program.Select("Prefetch");
    auto* view = program.Pane<CPrefetchOptionsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    ASSERT_EQ(view->Field("MaxThreads")->text(), "2");

    {
        // A value that takes: no box.
        ModalDriver quiet;
        Leave(view->Field("PrecacheDepth"), "3");
        ASSERT_TRUE(WaitFor([&] { return view->Form()->Checking() == 0; }));
        WaitFor([] { return false; }, 300);
        EXPECT_TRUE(quiet.BoxTexts().empty());
    }

    ASSERT_TRUE(state.Fill());
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        SaveWithModal(program.frame, *modal, "BFTrevallo-prefetch-not-stored.png");
        ModalDriver::CloseBox(modal);
    });
    Leave(view->Field("MaxThreads"), "4");
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }, 20000)) << state.engine.Log();
    ASSERT_EQ(driver.BoxTexts().size(), 1u);
    EXPECT_EQ(driver.BoxTexts()[0], std::string(CFormBinder::kNotStoredText) + "\nMaxThreads: 2 (not 4)");
    EXPECT_EQ(view->Field("MaxThreads")->text(), "2");
    // The engine says so in its log too.
    EXPECT_NE(state.engine.Log().find("Could not store the setting \"HTTP Prefetch\\MaxThreads\""),
              std::string::npos)
        << state.engine.Log();
}

TEST(FormViewsTest, PerformanceRisesResetsAndAsksOnceAtATime) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"page.html", 20000}});
    Relay relay(engine.Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Performance");
    auto* view = program.Pane<CPerformanceView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !view->CacheShare()->text().isEmpty(); }));

    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QProcess> curl = Download(ProxyPort(), origin.Port(), "/page.html", "10M");
        ASSERT_TRUE(curl->waitForFinished(20000));
        EXPECT_EQ(curl->exitCode(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return !view->CacheShare()->text().startsWith("0 of 0 bytes"); }))
        << view->CacheShare()->text().toStdString() << "; statistics asked " << relay.Count("36") << " times";
    std::cout << "after two fetches: " << view->CacheShare()->text().toStdString() << "\n";
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-performance.png"));

    view->ResetButton()->click();
    ASSERT_TRUE(WaitFor([&] { return view->CacheShare()->text().startsWith("0 of 0 bytes"); }))
        << view->CacheShare()->text().toStdString();
    EXPECT_EQ(view->Bar()->value(), 0);
    EXPECT_EQ(relay.Count("37"), 1u);

    // A stopped engine answers nothing: no second request leaves while the first waits.
    ASSERT_EQ(kill(engine.Pid(), SIGSTOP), 0);
    size_t before = relay.Count("36");
    WaitFor([] { return false; }, 5000);
    size_t after = relay.Count("36");
    kill(engine.Pid(), SIGCONT);
    EXPECT_LE(after, before + 1);
    EXPECT_TRUE(WaitFor([&] { return relay.Count("36") > after; }));
}

// The program logged in to an engine of the test's own.
using FormViewsOnEngine = widgettest::LoggedInProgram;

TEST_F(FormViewsOnEngine, LoginPasswordChangedThroughItsVerification) {
    program.frame.show();
    program.Select("Login");
    auto* view = program.Pane<CLoginView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    EXPECT_EQ(view->PasswordBox()->echoMode(), QLineEdit::Password);
    Leave(view->UserBox(), "admin");

    // A wrong old password, then the right one.
    ModalDriver driver;
    CVerifyPasswordDlg* dialog = nullptr;
    driver.Then([&](QWidget* modal) {
        dialog = dynamic_cast<CVerifyPasswordDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->OldBox()->setText("guess");
        dialog->NewBox()->setText("secret");
        SaveWithModal(program.frame, *dialog, "BFTrevallo-verify-password.png");
        QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
    });
    driver.Then(ModalDriver::CloseBox);
    driver.Then([&](QWidget* modal) {
        ASSERT_EQ(modal, dialog);
        dialog->OldBox()->clear();  // none was set
        dialog->accept();
    });
    Leave(view->PasswordBox(), "secret");
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{CVerifyPasswordDlg::kOldWrong});

    // The next login needs the new password.
    auto login = [&](const std::string& password) {
        CTrevalloDoc document;
        CServerConnection connection(&document, {"localhost", engine.Port(), "admin", ""}, password,
                                     trevallo::ProgramVersion());
        connection.Open();
        WaitFor([&] {
            return connection.GetState() == CServerConnection::State::kLoggedIn ||
                   connection.GetState() == CServerConnection::State::kRefused;
        });
        return connection.GetState();
    };
    // The program's write reaches the engine on its own connection, maybe after a new login.
    EXPECT_TRUE(WaitFor([&] { return login("") == CServerConnection::State::kRefused; }));
    EXPECT_EQ(login("secret"), CServerConnection::State::kLoggedIn);

    // A change cancelled at closing puts the password back and keeps the window open.
    driver.Then([](QWidget* modal) {
        ASSERT_NE(dynamic_cast<CVerifyPasswordDlg*>(modal), nullptr);
        static_cast<QDialog*>(modal)->reject();
    });
    view->PasswordBox()->setText("other");
    EXPECT_FALSE(program.frame.close());
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(view->PasswordBox()->text(), "secret");
    EXPECT_TRUE(program.frame.isVisible());
}

// The user options: a forced login set in the view reaches the engine's proxy, and an idle time
// out of range is said and never sent.
TEST(FormViewsTest, UserOptionsForceLoginAndIdleTimeRange) {
    TempRoot root;
    registry::SetDword(Hive::Users, kEngineKey + "User", "IdleAutoLogoutTime", 600000);
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"page.html", 100}});
    Relay relay(engine.Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    program.Select("Users and Groups");
    auto* view = program.Pane<CUserOptionsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    EXPECT_EQ(view->IdleTime()->text(), "600");
    EXPECT_FALSE(view->ForceLogin()->isChecked());
    auto fetch = [&] {
        QProcess curl;
        curl.start("curl", {"-s", "--max-time", "20", "-x", QString("http://127.0.0.1:%1").arg(ProxyPort()),
                            QString("http://127.0.0.1:%1/page.html").arg(origin.Port())});
        curl.waitForFinished(30000);
        return curl.readAllStandardOutput().toStdString();
    };
    EXPECT_EQ(fetch(), std::string(100, 'x'));

    view->ForceLogin()->click();
    ASSERT_TRUE(WaitFor([] { return EngineValue("User", "ForceLogin") == 1u; }));
    EXPECT_NE(fetch().find("name=\"Logon\""), std::string::npos);
    EXPECT_EQ(EngineValue("User", "IdleAutoLogoutTime"), 600000u);

    auto writes = [&] {
        return std::count_if(relay.Texts().begin(), relay.Texts().end(),
                             [](const std::string& text) { return text.rfind("117 ", 0) == 0; });
    };
    const auto written = writes();
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        SaveWithModal(program.frame, *modal, "BFTrevallo-user-options-range.png");
        ModalDriver::CloseBox(modal);
    });
    Leave(view->IdleTime(), "299");
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{"Please enter an integer between 300 and 3600."});
    EXPECT_EQ(program.frame.focusWidget(), view->IdleTime());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    EXPECT_EQ(writes(), written);
    EXPECT_EQ(EngineValue("User", "IdleAutoLogoutTime"), 600000u);

    Leave(view->IdleTime(), "900");
    ASSERT_TRUE(WaitFor([] { return EngineValue("User", "IdleAutoLogoutTime") == 900000u; }));
}

// F1 and Shift+F1 go through the program's one help seam, from the tree as from the pane: the
// topics' finder, and the topic of the right pane's help id.
TEST(FormViewsTest, HelpFromTheTreeAndThePane) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Program program(engine.Port());
    std::vector<std::pair<CHelpSeam::Request, int64_t>> asked;
    program.app.Help().SetViewer(
        [&](CHelpSeam::Request request, int64_t context) { asked.emplace_back(request, context); });
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    QAction* topics = program.frame.Action(cmd::kHelpTopics);
    QAction* selected = program.frame.Action(cmd::kHelpSelected);
    EXPECT_TRUE(topics->shortcuts().contains(QKeySequence("F1")));
    EXPECT_TRUE(selected->shortcuts().contains(QKeySequence("Shift+F1")));
    for (const char* node : {"Prefetch", "Activity", "Performance"}) {
        for (bool fromTree : {true, false}) {
            SCOPED_TRACE(std::string(node) + (fromTree ? " from the tree" : " from the pane"));
            program.Select(node);
            if (fromTree)
                program.frame.Tree()->setFocus();
            else
                program.frame.RightPane()->setFocus();
            int32_t helpId = program.frame.RightPane()->HelpId();
            ASSERT_NE(helpId, 0);
            asked.clear();
            ASSERT_TRUE(selected->isEnabled());
            selected->trigger();
            topics->trigger();
            EXPECT_EQ(asked, (std::vector<std::pair<CHelpSeam::Request, int64_t>>{
                                 {CHelpSeam::Request::kContext, trevallo::HelpContextId(helpId)},
                                 {CHelpSeam::Request::kFinder, 0}}));
        }
    }
}

}  // namespace
