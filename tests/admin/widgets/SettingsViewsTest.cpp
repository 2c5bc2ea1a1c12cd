// The cache, options and dialer views against a real engine: each change read back from the
// engine's settings, the cache's compare setting seen by a python3 origin through curl, Clear Disk
// Cache emptying the folder, refusals that change nothing, values written back as they came, and a
// visit to the dialer that leaves the engine's dial-up entry alone. Pictures go to the working
// folder: BFTrevallo-cache.png, BFTrevallo-options.png, BFTrevallo-dialer.png,
// BFTrevallo-filtering.png, BFTrevallo-block.png and BFTrevallo-fetch.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <thread>

#include "admin/core/AdministrationItems.h"
#include "admin/core/CacheSettings.h"
#include "admin/core/ConfigOptions.h"
#include "admin/core/HelpIds.h"
#include "admin/core/ItemTypes.h"
#include "admin/widgets/CacheView.h"
#include "admin/widgets/ConfigOptionsView.h"
#include "admin/widgets/DialerView.h"
#include "admin/widgets/StatusViews.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"

namespace {

using namespace widgettest;

// Drives the settings views of the logged-in program against a running engine and reads each
// result back from the registry values the engine works with. A test seeds those values before it
// starts the engine, waits until the view's form is complete, edits through the widgets and then
// waits for the stored value to change. For the cache, a small web server counts how often it is
// asked, which shows whether a page fetched through the proxy came from the cache. Saves arrive
// after a delay, so an expected change is polled for, while an expected non-change is checked
// after a short pause.
const std::string kCache = kEngineKey + "HttpCache";
const std::string kOptions = kEngineKey + "HTTP\\Setup";
const std::string kDial = kEngineKey + "DialOnDemand";

// Leaves a field as a person does: the focus goes elsewhere.
void Leave(QLineEdit* edit, const QString& text) {
    // The field has the focus before it is left, and a refused entry is expected to keep it there.
    edit->setFocus();
    edit->setText(text);
    // setText does not emit this signal, so without the line the view would not learn that the
    // edit is over.
    emit edit->editingFinished();
}

// A modal box's text, the box closed; none when no box came.
std::vector<std::string> BoxesWhile(const std::function<void()>& act, size_t boxes = 1) {
    // Set up before act() runs, because a message box blocks inside it until a queued step closes
    // it.
    ModalDriver driver;
    for (size_t k = 0; k < boxes; ++k)
        driver.Then([](QWidget* modal) { ModalDriver::CloseBox(modal); });
    act();
    // Waits long for boxes that are expected and only briefly when none is. If a box fails to
    // come, the returned list is short and the caller's comparison fails.
    WaitFor([&] { return driver.Done(); }, boxes ? 20000 : 300);
    return driver.BoxTexts();
}

// Counts regular files at any depth; a folder that does not exist counts as 0.
size_t FilesIn(const std::string& folder) {
    size_t count = 0;
    std::error_code error;
    // The error_code forms are used because the engine may add or remove entries during the walk.
    // An error ends the loop instead of throwing, as the plain ++ would.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        count += it->is_regular_file() ? 1 : 0;
    return count;
}

// python3's file server that counts the requests it is asked.
class CountingOrigin {
  public:
    // Returns once the server has announced its port. If that never happens the port stays 0,
    // which a test can check.
    explicit CountingOrigin(const std::string& folder) {
        std::filesystem::create_directories(folder);
        // The temporary stream is closed at the end of this statement, so the page is complete
        // before the server starts.
        std::ofstream(folder + "/page.html") << std::string(5000, 'p');
        // Python's server writes its starting line to standard output and its request log to
        // standard error; merged, both can be read from one buffer.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // "-u" stops Python from holding back output that goes to a pipe, and the closing "0" lets
        // the system pick a free port.
        m_process.start("python3", {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                    QString::fromStdString(folder), "0"});
        WaitFor([this] {
            Read();
            int at = m_output.indexOf(" port ");
            if (at >= 0) m_port = m_output.mid(at + 6).split(' ').front().toInt();
            return m_port != 0;
        });
    }
    ~CountingOrigin() {
        // Killed and then waited for, so the process has ended before the QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }
    // The total since the server started, not since the last call, so the tests compare with 1 and
    // then 2.
    int Requests() {
        Read();
        return static_cast<int>(m_output.count("\"GET /page.html"));
    }

  private:
    // readAll hands out each byte once, so the output is collected and the count runs over all of
    // it.
    void Read() { m_output += m_process.readAll(); }
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

// Gets the page through the engine's proxy port and returns the body, which is empty when curl
// fails. Curl's own limit of 20 seconds ends it before the 30 second wait runs out.
std::string Fetch(int originPort) {
    QProcess curl;
    curl.start("curl", {"-s", "--max-time", "20", "-x", QString("http://127.0.0.1:%1").arg(ProxyPort()),
                        QString("http://127.0.0.1:%1/page.html").arg(originPort)});
    curl.waitForFinished(30000);
    return curl.readAllStandardOutput().toStdString();
}

// Goes through the cache view in one sitting, so later steps build on the values saved by earlier
// ones: disk size 200, then the interval, then the folder twice.
TEST(SettingsViewsTest, CacheSettingsReachTheEngineAndItsCache) {
    TempRoot root;
    const std::string folder = root.Path() + "/cache/";
    // Written before the EngineProcess below is created, so the engine starts with these values.
    registry::SetString(Hive::Users, kCache, cache_settings::kFolder, folder);
    registry::SetDword(Hive::Users, kCache, cache_settings::kCompare, cache_settings::kNever);
    // 1 day, 1 hour and 30 minutes: shown as 1 day 1 hour, and kept whole by a visit.
    registry::SetDword(Hive::Users, kCache, cache_settings::kCompMinutes, 1530);
    registry::SetDword(Hive::Users, kCache, cache_settings::kDiskSize, 100);
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    CountingOrigin origin(root.Path() + "/www");
    ASSERT_NE(origin.Port(), 0);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    program.Select("Storage");
    auto* view = program.Pane<CCacheView>();
    ASSERT_NE(view, nullptr);
    // The settings arrive from the engine after the pane is shown; checks made sooner could meet
    // empty fields.
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    EXPECT_EQ(view->DiskSize()->text(), "100");
    EXPECT_EQ(view->Folder()->text().toStdString(), folder);
    EXPECT_TRUE(view->CompareButton(cache_settings::kNever)->isChecked());
    EXPECT_EQ(view->Days()->value(), 1);
    EXPECT_EQ(view->Hours()->value(), 1);
    // The interval can be edited only under the "every" choice, and the seeded choice is "never".
    EXPECT_FALSE(view->Days()->isEnabled());
    ASSERT_TRUE(view->grab().save("BFTrevallo-cache.png"));

    // Never compared: the second fetch comes from the cache.
    const std::string page(5000, 'p');
    ASSERT_EQ(Fetch(origin.Port()), page);
    // Waits for a file in the cache folder as well as for the request: a second fetch made before
    // the page was stored would go to the origin too.
    ASSERT_TRUE(WaitFor([&] { return FilesIn(folder) > 0 && origin.Requests() == 1; })) << engine.Log();
    ASSERT_EQ(Fetch(origin.Port()), page);
    // A condition that is never true simply lets 300 ms pass with events handled, so a late line
    // in the origin's log would still be counted.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(origin.Requests(), 1);

    // Disk Cache and "Every time" saved: read back from the engine, and the origin is asked again.
    Leave(view->DiskSize(), "200");
    ASSERT_TRUE(
        WaitFor([] { return registry::GetDword(Hive::Users, kCache, cache_settings::kDiskSize) == 200u; }));
    // Clicking the button is enough to save; there is no field to leave.
    view->CompareButton(cache_settings::kEveryTime)->click();
    ASSERT_TRUE(WaitFor([] {
        return registry::GetDword(Hive::Users, kCache, cache_settings::kCompare) ==
               uint32_t{cache_settings::kEveryTime};
    }));
    // The view shows only 1 day and 1 hour, which would be 1500 minutes. The saves above must send
    // back the 1530 that was received.
    EXPECT_EQ(registry::GetDword(Hive::Users, kCache, cache_settings::kCompMinutes), 1530u);
    ASSERT_EQ(Fetch(origin.Port()), page);
    // One request from the first fetch and one from this one; the second fetch added none.
    EXPECT_TRUE(WaitFor([&] { return origin.Requests() == 2; }));

    // Refusals: said, and nothing reaches the engine.
    struct Refusal {
        QLineEdit* field;
        const char* typed;
        std::string message;
    } refusals[] = {
        {view->DiskSize(), "40000", "Please enter an integer between 0 and 32000."},
        {view->Folder(), "", cache_settings::kEmptyFolder},
        {view->Folder(), "/", cache_settings::kInvalidFolder},
        {view->Folder(), "cache", cache_settings::kInvalidFolder},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.typed);
        // Exactly one box with this text is expected, so a refusal that is announced twice fails.
        EXPECT_EQ(BoxesWhile([&] { Leave(r.field, r.typed); }), std::vector<std::string>{r.message});
        EXPECT_EQ(program.frame.focusWidget(), r.field);
        // Puts the accepted value back without leaving the field, so nothing is sent and the next
        // case starts from a valid form.
        r.field->setText(r.field == view->DiskSize() ? "200" : QString::fromStdString(folder));
    }
    // Gives a value sent despite the refusal time to arrive before the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(registry::GetDword(Hive::Users, kCache, cache_settings::kDiskSize), 200u);
    EXPECT_EQ(registry::GetString(Hive::Users, kCache, cache_settings::kFolder), folder);

    // Every: the days and hours edited are written in minutes.
    view->CompareButton(cache_settings::kEvery)->click();
    EXPECT_TRUE(view->Days()->isEnabled());
    view->Hours()->setFocus();
    // 1 day and 2 hours are 1440 + 120 = 1560 minutes. The 30 minutes not shown are kept only
    // while the interval is not edited.
    view->Hours()->setValue(2);
    emit view->Hours()->editingFinished();
    ASSERT_TRUE(WaitFor(
        [] { return registry::GetDword(Hive::Users, kCache, cache_settings::kCompMinutes) == 1560u; }));

    // A folder without its closing '/' gets it.
    const std::string other = root.Path() + "/other";
    Leave(view->Folder(), QString::fromStdString(other));
    // The '/' appears in the field at once, while the stored value has to be waited for.
    EXPECT_EQ(view->Folder()->text().toStdString(), other + "/");
    ASSERT_TRUE(WaitFor(
        [&] { return registry::GetString(Hive::Users, kCache, cache_settings::kFolder) == other + "/"; }));

    // The folder dialog: a root is refused; a chosen folder waits for the next save.
    auto choose = [&](const std::string& path, bool refused) {
        // Queues a step for the folder dialog, and one more for the message box when a refusal is
        // expected, before the click that opens them.
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), cache_settings::kChooseTitle);
            // Nothing picked inside: the folder shown is the one chosen.
            dialog->setDirectory(QString::fromStdString(path));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        if (refused) driver.Then([](QWidget* modal) { ModalDriver::CloseBox(modal); });
        view->ChooseButton()->click();
        EXPECT_TRUE(WaitFor([&] { return driver.Done(); }));
        // Holds the texts of message boxes only, so it is empty when the folder is accepted.
        return driver.BoxTexts();
    };
    EXPECT_EQ(choose("/", true), std::vector<std::string>{cache_settings::kInvalidChoice});
    // A refused choice leaves the field as it was.
    EXPECT_EQ(view->Folder()->text().toStdString(), other + "/");
    const std::string chosen = root.Path() + "/chosen";
    std::filesystem::create_directories(chosen);
    EXPECT_TRUE(choose(chosen, false).empty());
    EXPECT_EQ(view->Folder()->text().toStdString(), chosen + "/");
    // The field already shows the chosen folder, but the stored value is still the old one until
    // Apply is clicked.
    EXPECT_EQ(registry::GetString(Hive::Users, kCache, cache_settings::kFolder), other + "/");
    // The button is found by its caption, with the '&' of its shortcut, so a changed caption would
    // make the wait below fail.
    for (auto* button : view->findChildren<QPushButton*>())
        if (button->text() == "Appl&y") button->click();
    ASSERT_TRUE(WaitFor(
        [&] { return registry::GetString(Hive::Users, kCache, cache_settings::kFolder) == chosen + "/"; }));

    // An always-check pattern comes with the engine's notice, after the engine's own.
    const int patterns = view->Patterns()->count();
    EXPECT_EQ(patterns, static_cast<int>(view->Item()->Records().size()));
    view->NewPattern()->setText(".cgi");
    ASSERT_TRUE(view->AddButton()->isEnabled());
    view->AddButton()->click();
    // The row is added when the engine reports the pattern, not on the click, so the count is
    // waited for.
    ASSERT_TRUE(WaitFor([&] { return view->Patterns()->count() == patterns + 1; }));
    EXPECT_EQ(view->Patterns()->item(patterns)->text(), ".cgi");
    EXPECT_TRUE(view->NewPattern()->text().isEmpty());
    // The new pattern was appended, so its row equals the earlier count, and removing it must
    // bring the list back to that count.
    view->Patterns()->setCurrentRow(patterns);
    view->RemoveButton()->click();
    ASSERT_TRUE(WaitFor([&] { return view->Patterns()->count() == patterns; }));
}

TEST(SettingsViewsTest, ClearDiskCacheEmptiesTheFolder) {
    TempRoot root;
    const std::string folder = root.Path() + "/cache/";
    registry::SetString(Hive::Users, kCache, cache_settings::kFolder, folder);
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    CountingOrigin origin(root.Path() + "/www");
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Storage");
    auto* view = program.Pane<CCacheView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    ASSERT_EQ(Fetch(origin.Port()), std::string(5000, 'p'));
    // Without a stored file the later check for an empty folder would pass even if the button did
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return FilesIn(folder) > 0; })) << engine.Log();
    view->ClearButton()->click();
    EXPECT_TRUE(WaitFor([&] { return FilesIn(folder) == 0; })) << engine.Log();
}

TEST(SettingsViewsTest, OptionsKeepWhatTheyReceivedAndCheckTheAddress) {
    TempRoot root;
    // 2 is neither of the values a plain check box stands for; it shows as ticked, and writing the
    // box's state back would turn it into 1.
    registry::SetDword(Hive::Users, kOptions, "ShowSystemTrayIcon", 2);
    registry::SetString(Hive::Users, kOptions, config_options::kAcceptIP, "");
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    // Held by pointer so that the program can be closed before the engine, and the values checked
    // once more after that.
    auto program = std::make_unique<Program>(engine.Port());
    ASSERT_TRUE(program->LoggedIn());
    program->frame.show();
    program->Select("Administration");
    auto* view = program->Pane<CConfigOptionsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete(); }));
    EXPECT_TRUE(view->Check("ShowSystemTrayIcon")->isChecked());
    ASSERT_TRUE(view->grab().save("BFTrevallo-options.png"));

    // The menu integration alone saves on its click; the tray icon's 2 goes back as 2.
    const bool integration = view->Check("SpindrelMenuIntegration")->isChecked();
    view->Check("SpindrelMenuIntegration")->click();
    ASSERT_TRUE(WaitFor([&] {
        return registry::GetDword(Hive::Users, kOptions, "SpindrelMenuIntegration") == uint32_t{!integration};
    }));
    // The click saves the options, and the tray icon's value has to go through that save
    // unchanged.
    EXPECT_EQ(registry::GetDword(Hive::Users, kOptions, "ShowSystemTrayIcon"), 2u);

    // Too few parts, a host name, and a part above 255.
    for (const char* bad : {"10.0.0", "proxy.lan", "10.0.0.256"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(BoxesWhile([&] { Leave(view->AcceptIp(), bad); }),
                  std::vector<std::string>{config_options::kInvalidAddress});
        // After a refusal the field returns to the last accepted value, here the empty one.
        EXPECT_EQ(view->AcceptIp()->text(), "");
    }
    EXPECT_EQ(registry::GetString(Hive::Users, kOptions, config_options::kAcceptIP), "");
    Leave(view->AcceptIp(), "127.0.0.1");
    ASSERT_TRUE(WaitFor(
        [] { return registry::GetString(Hive::Users, kOptions, config_options::kAcceptIP) == "127.0.0.1"; }));
    // An empty address is valid and clears the stored one.
    Leave(view->AcceptIp(), "");
    ASSERT_TRUE(
        WaitFor([] { return registry::GetString(Hive::Users, kOptions, config_options::kAcceptIP) == ""; }));
    // Closing the program must not write the options back in a changed form either.
    program.reset();
    EXPECT_EQ(registry::GetDword(Hive::Users, kOptions, "ShowSystemTrayIcon"), 2u);
}

TEST(SettingsViewsTest, DialerVisitLeavesTheEntryAndAChangeIsSent) {
    TempRoot root;
    // The entry in use is not among those listed.
    registry::SetString(Hive::Users, kDial, "Name", "Office");
    registry::SetString(Hive::Users, kDial, "UserID", "ann");
    // The list of entries is what this command prints, one per line, so the view is to show Home
    // and Work.
    registry::SetString(Hive::Users, kDial, "ListCommand", "printf 'Home\\nWork\\n'");
    registry::SetDword(Hive::Users, kDial, "AutoDial", 0);
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    program.Select("Dialer");
    auto* view = program.Pane<CDialerView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete() && view->Entries()->count() == 2; }));
    // Dialling off: the rest waits for it.
    EXPECT_FALSE(view->Entries()->isEnabled());
    EXPECT_FALSE(view->Field("DialTries")->isEnabled());
    // "Office" is not in the list, so nothing is selected. Sending that state back would lose the
    // stored name, which the checks after the visit rule out.
    EXPECT_EQ(view->Entries()->currentIndex(), -1);
    ASSERT_TRUE(view->grab().save("BFTrevallo-dialer.png"));
    program.Select("Administration");
    ASSERT_TRUE(WaitFor([&] { return program.Pane<CConfigOptionsView>() != nullptr; }));
    // Leaves time for a save triggered by leaving the view to arrive, as the values are expected
    // not to change.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(registry::GetString(Hive::Users, kDial, "Name"), "Office");
    EXPECT_EQ(registry::GetString(Hive::Users, kDial, "UserID"), "ann");

    // Dialling on, and another entry chosen: it is sent.
    program.Select("Dialer");
    // Fetched again after the return to the node, since the earlier pointer belongs to the view
    // that was left.
    view = program.Pane<CDialerView>();
    ASSERT_TRUE(WaitFor([&] { return view && view->Form()->Complete() && view->Entries()->count() == 2; }));
    view->AutoDial()->click();
    ASSERT_TRUE(WaitFor([] { return registry::GetDword(Hive::Users, kDial, "AutoDial") == 1u; }));
    EXPECT_TRUE(view->Entries()->isEnabled());
    view->Entries()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit view->Entries()->activated(1);
    // The field is called "UserName" in the view, but its text is stored under "UserID".
    Leave(view->Field("UserName"), "bob");
    ASSERT_TRUE(WaitFor([] { return registry::GetString(Hive::Users, kDial, "Name") == "Work"; }));
    ASSERT_TRUE(WaitFor([] { return registry::GetString(Hive::Users, kDial, "UserID") == "bob"; }));
}

// The counterpart with dialling on and an entry that is in the list: the view shows the stored
// values, and merely visiting it writes nothing different.
TEST(SettingsViewsTest, DialerShowsTheEntryInUse) {
    TempRoot root;
    registry::SetString(Hive::Users, kDial, "Name", "Work");
    registry::SetString(Hive::Users, kDial, "UserID", "ann");
    registry::SetString(Hive::Users, kDial, "Domain", "LAN");
    registry::SetString(Hive::Users, kDial, "ListCommand", "printf 'Home\\nWork\\n'");
    registry::SetDword(Hive::Users, kDial, "AutoDial", 1);
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Dialer");
    auto* view = program.Pane<CDialerView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Form()->Complete() && view->Entries()->count() == 2; }));
    EXPECT_TRUE(view->Entries()->isEnabled());
    // "Work" is the second line printed by the list command, so its index is 1.
    EXPECT_EQ(view->Entries()->currentIndex(), 1);
    EXPECT_EQ(view->Field("UserName")->text(), "ann");
    EXPECT_EQ(view->Field("Domain")->text(), "LAN");
    program.Select("Administration");
    ASSERT_TRUE(WaitFor([&] { return program.Pane<CConfigOptionsView>() != nullptr; }));
    // Lets 300 ms pass with events handled, so an unwanted save would have landed before the
    // values are read.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(registry::GetString(Hive::Users, kDial, "Name"), "Work");
    EXPECT_EQ(registry::GetString(Hive::Users, kDial, "UserID"), "ann");
    EXPECT_EQ(registry::GetString(Hive::Users, kDial, "Domain"), "LAN");
}

// The program logged in to an engine of the test's own.
using SettingsViewsOnEngine = widgettest::LoggedInProgram;

TEST_F(SettingsViewsOnEngine, Headings) {
    program.frame.show();
    program.Select("Filtering");
    auto* view = program.Pane<CFolderTextView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->HelpId(), help_id::kFiltering);
    ASSERT_TRUE(view->grab().save("BFTrevallo-filtering.png"));
    // No node of this engine's tree has the other two.
    const std::pair<int32_t, const char*> others[] = {{item_type::kBlock, "BFTrevallo-block.png"},
                                                      {item_type::kFetch, "BFTrevallo-fetch.png"}};
    for (const auto& [type, picture] : others) {
        // With no tree node to select, the view is requested by its type, and the item selected at
        // that moment is passed along.
        program.frame.ShowItemView(type, program.frame.Tree()->SelectedItem());
        // Taken from the frame again after each switch instead of keeping the earlier pointer.
        view = program.Pane<CFolderTextView>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->grab().save(picture));
    }
}

}  // namespace
