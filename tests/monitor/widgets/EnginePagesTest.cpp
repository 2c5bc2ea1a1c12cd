// The engine's pages of the monitor's sheet against the real Spindrel: each page in a bare sheet fed
// with its program's engine messages, as the Properties sheet feeds it. What a page writes is read
// back from the engine's registry and heard by a second monitor. Pictures in the working folder:
// Vantorix-<page>.png.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <memory>

#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/DodOptions.h"
#include "monitor/widgets/IpRangesPropPage.h"
#include "monitor/widgets/ServerOptions.h"
#include "shared/records/IpRange.h"
#include "shared/records/MonitorCodes.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/PropertySheet.h"
#include "ui/core/DialogListModel.h"
#include "ui/core/SettingsForm.h"

namespace {

// Spindrel on a free port, and the monitor's profile pointing at it.
struct Engine {
    // Declared first and so destroyed last, after the engine process object that runs while it is
    // in place.
    TempRoot root;
    int port = test::FreePortRun(1);
    // Empty until Start, so a test can prepare the registry first. It must not be used before
    // that.
    std::unique_ptr<Spindrel> host;
    Engine() {
        vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
        vantorix::SetInt("Setup", "Port", port);
    }
    // After the test has written the engine's registry.
    void Start() { host = std::make_unique<Spindrel>(port); }
};

// A monitor program connected to the engine.
struct Monitor {
    CMonitorApp app;
    explicit Monitor(const std::string& folder) : app(folder) {}
    // MaintainConnection is called again on each look, since one call need not complete the
    // connection. The result is false when the wait runs out.
    bool Connect() {
        return WaitUntil([&] {
            app.MaintainConnection();
            return app.Socket() && app.Socket()->IsConnected();
        });
    }
};

// A sheet of one page that hears what the monitor hears.
struct Sheet {
    CPropertySheet sheet{QStringLiteral("Vantorix Engine Properties")};
    // The signal is linked before the sheet is shown, so an answer to anything the page asks on
    // being shown is not missed. Declare a Sheet after its Monitor, so that it is destroyed first.
    Sheet(CMonitorApp& app, CPropertyPage* page) {
        sheet.AddPage(page);
        QObject::connect(&app, &CMonitorApp::engineMessage, &sheet, &CPropertySheet::HandToPages);
        sheet.resize(460, 440);
        sheet.show();
    }
};

// Compares the whole text, with the & that marks the shortcut letter, so a moved & makes the
// lookup fail. Null when no box matches, which callers must check.
QCheckBox* CheckNamed(QWidget* page, const QString& text) {
    for (QCheckBox* check : page->findChildren<QCheckBox*>())
        if (check->text() == text) return check;
    return nullptr;
}

}  // namespace

TEST(EnginePages, AnAllowSwitchChangedReachesTheEngineAndAnotherMonitor) {
    Engine engine;
    // Both switches start at 0: a later 1 in AllowAdvanced must then come from the page, and
    // AllowLanTest can show that an untouched value stays 0.
    registry::SetDword(Hive::Users, kEngineSetup, "AllowAdvanced", 0);
    registry::SetDword(Hive::Users, kEngineSetup, "AllowLanTest", 0);
    engine.Start();
    ASSERT_TRUE(engine.host->Listening());
    // The second monitor has a connection of its own and changes nothing; it is there to hear of
    // the first one's change.
    Monitor monitor(engine.root.Path()), other(engine.root.Path());
    ASSERT_TRUE(monitor.Connect());
    ASSERT_TRUE(other.Connect());

    auto* page = new CServerOptions(monitor.app);
    Sheet sheet(monitor.app, page);
    // Until the form is complete the controls do not yet hold the engine's values, and the checks
    // below would read blanks.
    ASSERT_TRUE(WaitUntil([&] { return page->Form().Complete(); }));
    QCheckBox* advanced = CheckNamed(page, "Allow remote ad&vanced monitoring");
    QCheckBox* lanTest = CheckNamed(page, "Allow remote LA&N connection testing");
    QCheckBox* warn = CheckNamed(page, "&Warn before closing");
    ASSERT_TRUE(advanced && lanTest && warn);
    EXPECT_TRUE(warn->isVisibleTo(page)) << "the engine is on this computer";
    EXPECT_FALSE(advanced->isChecked());
    EXPECT_FALSE(lanTest->isEnabled()) << "the remote switches wait for advanced monitoring";
    // The fields are told apart by position, the address first and the port second, so the count
    // is asserted before either is used.
    QList<QLineEdit*> edits = page->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[1]->text().toInt(), engine.port);
    sheet.sheet.grab().save("Vantorix-Server.png");

    // An address the engine could not listen on is refused, and nothing is written.
    edits[0]->setText("192.0.2");
    // Three parts do not make an address, so OK must leave the sheet open with a message box over
    // it.
    sheet.sheet.accept();
    EXPECT_TRUE(sheet.sheet.isVisible());
    ASSERT_TRUE(page->OpenBox());
    // The box has to be closed and the field emptied, or the second OK further down would be
    // refused as well. An empty address is accepted there.
    page->OpenBox()->done(QMessageBox::Ok);
    edits[0]->setText("");

    // As a screen reader turns it.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(advanced);
    ASSERT_TRUE(access && access->actionInterface());
    access->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(WaitUntil([&] { return advanced->isChecked(); }));
    // Accessibility may toggle a box without the clicked signal that a mouse press gives, so the
    // page must notice the change of state itself for the edit to be saved.
    EXPECT_TRUE(page->IsModified());
    EXPECT_TRUE(sheet.sheet.Button(QDialogButtonBox::Apply)->isEnabled());
    EXPECT_TRUE(lanTest->isEnabled());
    sheet.sheet.accept();
    EXPECT_FALSE(sheet.sheet.isVisible());
    // The sheet closes before the engine has necessarily stored the value, so the registry is
    // polled and not read once.
    EXPECT_TRUE(
        WaitUntil([&] { return registry::GetDword(Hive::Users, kEngineSetup, "AllowAdvanced") == 1u; }));
    EXPECT_TRUE(WaitUntil([&] { return other.app.AllowAdvanced() == 1; }))
        << "the other monitor heard nothing";
    // Unchanged values went back as they came.
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "Port"), static_cast<uint32_t>(engine.port));
    // This switch became available during the test but was never turned, so OK must have left it
    // at 0.
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "AllowLanTest"), 0u);
}

TEST(EnginePages, AServerPageWithoutAnEngineHoldsNothingBack) {
    TempRoot root;
    vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
    // A free port with no engine started on it, so the attempt to connect has to fail.
    vantorix::SetInt("Setup", "Port", test::FreePortRun(1));
    Monitor monitor(root.Path());
    monitor.app.MaintainConnection();
    auto* page = new CServerOptions(monitor.app);
    Sheet sheet(monitor.app, page);
    // Waits for the failure to be known, so the checks below see the settled state and not an
    // attempt still under way.
    ASSERT_TRUE(WaitUntil([&] { return monitor.app.State() == kStateEngineUnreachable; }));
    QCheckBox* advanced = CheckNamed(page, "Allow remote ad&vanced monitoring");
    ASSERT_TRUE(advanced);
    EXPECT_FALSE(advanced->isEnabled());
    // Added to a sheet already on view, where it becomes page 1. It is made active so that it is
    // in use, still without values, when OK comes.
    auto* dial = new CDodOptions(monitor.app);
    sheet.sheet.AddPage(dial);
    sheet.sheet.SetActivePage(1);
    EXPECT_FALSE(dial->Entries()->isEnabled());
    sheet.sheet.accept();
    EXPECT_FALSE(sheet.sheet.isVisible()) << "OK closes pages that never got their values";
}

TEST(EnginePages, TheWarningSwitchIsOnlyForAnEngineOnThisComputer) {
    TempRoot root;
    vantorix::SetText("Setup", "EngineIPAddr", "192.0.2.1");
    // Nothing connects in this test: the address in the profile is enough for the page to hide the
    // switch.
    Monitor monitor(root.Path());
    auto* page = new CServerOptions(monitor.app);
    Sheet sheet(monitor.app, page);
    QCheckBox* warn = CheckNamed(page, "&Warn before closing");
    ASSERT_TRUE(warn);
    EXPECT_FALSE(warn->isVisibleTo(page));
}

namespace {

// The engine's ranges as a freshly opened page lists them.
std::vector<std::string> ListedRanges(CMonitorApp& app) {
    // A new page has no lines of its own, so what it lists has come from the engine since it was
    // opened.
    auto* page = new CIpRangesPropPage(app);
    Sheet sheet(app, page);
    // The engine lists its ranges in one go; a quiet moment after the first says it is done.
    WaitUntil([&] { return page->Model().rowCount() > 0; });
    // No row count is -1, so at least one pause takes place. With three lines, seen becomes 3, 200
    // ms pass and an unchanged count ends the loop; a fourth line arriving meanwhile brings
    // another round. An engine without ranges gives an empty result.
    int seen = -1;
    while (seen != page->Model().rowCount()) {
        seen = page->Model().rowCount();
        WaitUntil([] { return false; }, 200);
    }
    std::vector<std::string> lines;
    for (int row = 0; row < page->Model().rowCount(); ++row) {
        const auto& range = page->Model().RecordAs<CIpRange>(row);
        // Both addresses joined by a hyphen, the form that callers compare with.
        lines.push_back(range.m_firstAddress + "-" + range.m_lastAddress);
    }
    return lines;
}

// Matches a whole line, so both ends of the range must agree.
bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(EnginePages, IpRangesAddedAndRemovedThroughTheEngine) {
    Engine engine;
    engine.Start();
    ASSERT_TRUE(engine.host->Listening());
    Monitor monitor(engine.root.Path());
    ASSERT_TRUE(monitor.Connect());
    // The number of default ranges is not fixed here, so later counts are all taken relative to
    // this list.
    std::vector<std::string> before = ListedRanges(monitor.app);
    ASSERT_FALSE(before.empty()) << "the engine's default ranges";

    auto* page = new CIpRangesPropPage(monitor.app);
    Sheet sheet(monitor.app, page);
    // Waits for the full list, since a default range arriving late would look like the added one.
    ASSERT_TRUE(WaitUntil([&] { return page->Model().rowCount() == static_cast<int>(before.size()); }));
    EXPECT_FALSE(page->AddButton()->isEnabled());
    EXPECT_FALSE(page->RemoveButton()->isEnabled());
    page->Lower()->setText("198.51.100.7");
    EXPECT_FALSE(page->AddButton()->isEnabled()) << "Add waits for both addresses";
    // The highest address is valid but easily refused: inet_addr, for one, returns the same value
    // for it as for an error.
    page->Upper()->setText("255.255.255.255");
    ASSERT_TRUE(page->AddButton()->isEnabled());
    page->AddButton()->click();
    EXPECT_FALSE(page->OpenBox());
    // Empty fields show that the range was accepted; a refused one stays for correction.
    EXPECT_TRUE(page->Lower()->text().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return page->Model().rowCount() == static_cast<int>(before.size()) + 1; }))
        << "the engine's notice adds the line";
    // The new line comes last: with three ranges before, it is row 3. Column 1 holds the upper
    // address.
    int added = page->Model().rowCount() - 1;
    EXPECT_EQ(page->Model().data(page->Model().index(added, 1), Qt::DisplayRole).toString(),
              "255.255.255.255");
    sheet.sheet.grab().save("Vantorix-IpRanges.png");
    // A second page, filled afresh, shows that the engine holds the range and not just the page it
    // was typed on.
    EXPECT_TRUE(Holds(ListedRanges(monitor.app), "198.51.100.7-255.255.255.255"));

    // Remove the first line: the engine's notice takes it away and the selection stays in place.
    page->List()->setCurrentIndex(page->Model().index(0, 0));
    ASSERT_TRUE(page->RemoveButton()->isEnabled());
    // Taken before the click, because the record goes away with its line.
    std::string first = page->Model().RecordAs<CIpRange>(0).m_firstAddress + "-" +
                        page->Model().RecordAs<CIpRange>(0).m_lastAddress;
    page->RemoveButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return page->Model().rowCount() == static_cast<int>(before.size()); }));
    // There is a next line in any case: the default list was not empty and one range was added, so
    // at least two stood here before the removal.
    EXPECT_TRUE(page->RemoveButton()->isEnabled()) << "the next line is selected";
    std::vector<std::string> after = ListedRanges(monitor.app);
    EXPECT_FALSE(Holds(after, first));
    EXPECT_TRUE(Holds(after, "198.51.100.7-255.255.255.255"));
}

TEST(EnginePages, IpRangeAddressChecks) {
    TempRoot root;
    vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
    vantorix::SetInt("Setup", "Port", test::FreePortRun(1));
    // Never connected, as the page checks addresses itself before anything would go to an engine.
    Monitor monitor(root.Path());
    auto* page = new CIpRangesPropPage(monitor.app);
    Sheet sheet(monitor.app, page);
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"255.255.255.255", true}, {"0.0.0.0", true},    {"10.1.2.3", true},   {"1.2.3", false},
        {"1.2.3.4.", false},       {"1.2.3.4.5", false}, {"256.1.1.1", false}, {" 1.2.3.4", false},
        {"1.2.3.4 ", false},       {"a.b.c.d", false},   {"1..2.3", false},    {"1.2.3.-4", false},
    };
    for (const Case& c : cases) {
        for (bool asLower : {true, false}) {
            page->Lower()->setText(asLower ? c.text : "10.0.0.1");
            page->Upper()->setText(asLower ? "10.0.0.9" : c.text);
            page->AddButton()->click();
            // Null when no box came up, and it turns null by itself once an open box is deleted.
            QPointer<QMessageBox> box = page->OpenBox();
            EXPECT_EQ(!box, c.taken) << c.text << (asLower ? " as lower" : " as upper");
            // A taken range clears the fields, while a refused text stays there to be corrected.
            EXPECT_EQ(page->Lower()->text().isEmpty(), c.taken) << c.text;
            if (box) {
                EXPECT_EQ(box->text(), "Invalid IP address.  Please enter a valid IP address.");
                if (!c.taken && asLower && std::string(c.text) == "1.2.3")
                    box->grab().save("Vantorix-InvalidAddress.png");
                box->done(QMessageBox::Ok);
                // Waits until the box is really gone, so the next round cannot mistake it for a
                // new refusal.
                ASSERT_TRUE(WaitUntil([&] { return !box; }));
            }
        }
    }
}

namespace {

// Lies under Hive::Users. The dial test writes its starting values here before the engine starts
// and reads the page's changes back from the same place.
const std::string kEngineDial = ".DEFAULT\\Software\\Quobrel Software\\Vantorix Engine\\DialOnDemand";

// Finds a field through the label that has it as its buddy, which is also what makes the label's
// shortcut letter work. Null when no label has exactly this text, & included, or when its buddy is
// not a line edit.
QLineEdit* EditLabelled(QWidget* page, const QString& label) {
    for (QLabel* title : page->findChildren<QLabel*>())
        if (title->text() == label) return qobject_cast<QLineEdit*>(title->buddy());
    return nullptr;
}

}  // namespace

TEST(EnginePages, DialPageRoundTrip) {
    Engine engine;
    // The engine offers its phone book while it has a way to dial; this one never connects.
    registry::SetString(Hive::Users, kEngineDial, "DialCommand", "exit 1");
    registry::SetString(Hive::Users, kEngineDial, "StatusCommand", "exit 1");
    // The order matters below: Office becomes entry 0 and Home entry 1.
    registry::SetString(Hive::Users, kEngineDial, "ListCommand", "printf 'Office\\nHome\\n'");
    registry::SetString(Hive::Users, kEngineDial, "Name", "Home");
    registry::SetString(Hive::Users, kEngineDial, "UserID", "ann");
    registry::SetDword(Hive::Users, kEngineDial, "AutoDial", 0);
    // This and the values above differ from what the page will send (300 against 120, 0 against 1,
    // ann against bob), so each change can be seen.
    registry::SetDword(Hive::Users, kEngineDial, "IdleDisconnect", 300);
    engine.Start();
    ASSERT_TRUE(engine.host->Listening());
    Monitor monitor(engine.root.Path());
    ASSERT_TRUE(monitor.Connect());
    {
        // The block ends this sheet before the second page opens, so the values checked at the end
        // cannot be left over from this one.
        auto* page = new CDodOptions(monitor.app);
        Sheet sheet(monitor.app, page);
        // The settings and the phone book are separate things to wait for: a complete form says
        // nothing about the two entries being listed.
        ASSERT_TRUE(WaitUntil([&] { return page->Form().Complete() && page->Entries()->count() == 2; }));
        EXPECT_EQ(page->Entries()->currentText(), "Home") << "the engine's entry is chosen";
        QLineEdit* user = EditLabelled(page, "&User Name:");
        QLineEdit* password = EditLabelled(page, "Pa&ssword:");
        QLineEdit* idle = EditLabelled(page, "&Hangup after idle for:");
        QCheckBox* autoDial = CheckNamed(page, "Au&tomatically Dial");
        ASSERT_TRUE(user && password && idle && autoDial);
        EXPECT_EQ(user->text(), "ann");
        EXPECT_EQ(idle->text(), "300");
        EXPECT_FALSE(autoDial->isChecked());
        // Taking over the engine's values and choosing its entry must not count as an edit.
        EXPECT_FALSE(page->IsModified());
        sheet.sheet.grab().save("Vantorix-Dial.png");

        // Entry 0 is Office. The stored user belongs to Home, so ann must disappear and not be
        // carried over to the new entry.
        page->Entries()->setCurrentIndex(0);
        EXPECT_TRUE(page->IsModified());
        EXPECT_EQ(user->text(), "") << "the phone book's entry has no credentials";
        user->setText("bob");
        password->setText("s3cret");
        idle->setText("120");
        autoDial->setChecked(true);
        sheet.sheet.accept();
        EXPECT_FALSE(sheet.sheet.isVisible());
    }
    // A missing value reads as empty text, so the waits below can simply look again until the
    // engine has written it.
    auto stored = [&](const char* name) {
        return registry::GetString(Hive::Users, kEngineDial, name).value_or("");
    };
    // OK returns before the engine has necessarily stored anything, so the values are waited for,
    // each on its own.
    EXPECT_TRUE(WaitUntil([&] { return stored("Name") == "Office"; }));
    EXPECT_TRUE(
        WaitUntil([&] { return registry::GetDword(Hive::Users, kEngineDial, "IdleDisconnect") == 120u; }));
    EXPECT_TRUE(WaitUntil([&] { return stored("UserID") == "bob"; }));
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineDial, "AutoDial"), 1u);

    // A page opened again shows what the engine now holds.
    auto* page = new CDodOptions(monitor.app);
    Sheet sheet(monitor.app, page);
    ASSERT_TRUE(WaitUntil([&] { return page->Form().Complete() && page->Entries()->count() == 2; }));
    // From here on the values are those typed into the first page, now supplied by the engine, the
    // password included.
    EXPECT_EQ(page->Entries()->currentText(), "Office");
    EXPECT_EQ(EditLabelled(page, "&User Name:")->text(), "bob");
    EXPECT_EQ(EditLabelled(page, "Pa&ssword:")->text(), "s3cret");
    EXPECT_EQ(EditLabelled(page, "&Hangup after idle for:")->text(), "120");
    EXPECT_TRUE(CheckNamed(page, "Au&tomatically Dial")->isChecked());
}
