// The engine's pages against a scripted engine on loopback: the ICS page's two lists, each without
// what the other has chosen, and what it sends; then answers no engine should send (empty, cut, of
// the wrong class, naming nothing) reach every page of an open sheet, which shows nothing of them
// and still takes the next good answer. Picture in the working folder: Vantorix-ICS.png.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <vector>

#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/DodOptions.h"
#include "monitor/widgets/ICSConfiguration.h"
#include "monitor/widgets/IpRangesPropPage.h"
#include "monitor/widgets/ServerOptions.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DodEntry.h"
#include "shared/records/FrameReader.h"
#include "shared/records/IcsConf.h"
#include "shared/records/IpRange.h"
#include "shared/records/MonitorCodes.h"
#include "tests/admin/QtWait.h"
#include "tests/monitor/ScriptedEngine.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/PropertySheet.h"
#include "ui/core/DialogListModel.h"
#include "ui/core/SettingsForm.h"

namespace {

// Drives the four engine pages together in one sheet and checks what they show and what they send.
// A test builds its own fixture and must call Open first: it connects both ends, adds the pages,
// links the app's messages to the sheet and waits for the requests the engine should hear. After
// that, an answer from the scripted engine travels through the app's socket and its engineMessage
// signal to the pages. One test follows a good ICS report through an edit to the payload that OK
// sends. The other sends damaged answers followed by one good answer, whose arrival marks the
// point where the pages can be checked.
struct Fixture {
    TempRoot root;
    ScriptedEngine engine;
    // Must follow root, whose path it takes. Members are destroyed in reverse order, so the sheet
    // goes before the app its pages were built on.
    CMonitorApp app{root.Path()};
    CPropertySheet sheet{QStringLiteral("Vantorix Engine Properties")};
    CServerOptions* server = new CServerOptions(app);
    CIpRangesPropPage* ranges = new CIpRangesPropPage(app);
    CDodOptions* dial = new CDodOptions(app);
    CICSConfiguration* ics = new CICSConfiguration(app);

    // Every page made, as if each had been shown.
    bool Open() {
        // Both ends are asked, because a client can count itself connected before the listening
        // side has taken the connection, and the tests send from the engine's side.
        if (!WaitUntil([&] {
                app.MaintainConnection();
                return engine.m_peer && app.Socket() && app.Socket()->IsConnected();
            }))
            return false;
        // The order here fixes the page numbers used with SetActivePage: server 0, ranges 1, dial
        // 2, ics 3.
        for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{server, ranges, dial, ics})
            sheet.AddPage(page);
        QObject::connect(&app, &CMonitorApp::engineMessage, &sheet, &CPropertySheet::HandToPages);
        sheet.resize(460, 440);
        sheet.show();
        // Goes from page 3 down to page 0, so each page becomes active once and the sheet ends on
        // the server page.
        for (int i = sheet.GetPageCount() - 1; i >= 0; --i)
            sheet.SetActivePage(i);
        // Holds the test back until the engine has heard all three messages, so no scripted answer
        // is sent ahead of them.
        return WaitUntil([&] { return engine.Heard("1008") && engine.Heard("44") && engine.Heard("15"); });
    }
};

QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// A report whose two lists differ: ppp0 is among all adapters but not among the others. With ppp0
// outside and eth1 inside, the Internet list is all three less eth1 (eth0, ppp0), and the home
// list is the other two, which ppp0 was never in (eth0, eth1).
CIcsConf Sharing() {
    CIcsConf conf;
    conf.m_words[CIcsConf::kSharingEnabled] = 1;
    conf.m_allAdapters = {"eth0", "eth1", "ppp0"};
    conf.m_otherAdapters = {"eth0", "eth1"};
    conf.m_externalAdapter = "ppp0";
    conf.m_internalAdapter = "eth1";
    return conf;
}

}  // namespace

TEST(EnginePagesHostile, IcsListsLeaveOutTheOtherSidesChoice) {
    Fixture f;
    ASSERT_TRUE(f.Open());
    f.sheet.SetActivePage(3);
    EXPECT_FALSE(f.ics->Internet()->isEnabled()) << "nothing to edit before the engine's report";
    f.engine.Send(ScriptedEngine::Object(MON_EVT_ICS_CONFIG, Sharing()));
    ASSERT_TRUE(WaitUntil([&] { return f.ics->Internet()->isEnabled(); }));
    EXPECT_EQ(Items(f.ics->Internet()), QStringList({"eth0", "ppp0"}));
    EXPECT_EQ(f.ics->Internet()->currentText(), "ppp0");
    EXPECT_EQ(Items(f.ics->HomeNetwork()), QStringList({"eth0", "eth1"}));
    EXPECT_EQ(f.ics->HomeNetwork()->currentText(), "eth1");
    // Filling the lists from the engine's report must not count as the user's edit.
    EXPECT_FALSE(f.ics->IsModified());
    f.sheet.grab().save("Vantorix-ICS.png");

    f.ics->Internet()->setCurrentIndex(0);  // eth0
    EXPECT_TRUE(f.ics->IsModified());
    // The new outside choice, eth0, leaves the home list, so eth1 alone remains. The Internet list
    // stays as it was, because eth1 is still the inside choice.
    EXPECT_EQ(Items(f.ics->HomeNetwork()), QStringList({"eth1"}));
    EXPECT_EQ(Items(f.ics->Internet()), QStringList({"eth0", "ppp0"}));
    f.sheet.accept();
    ASSERT_TRUE(WaitUntil([&] { return f.engine.Heard("2012 "); }));
    for (const std::string& payload : f.engine.m_received) {
        // rfind from position 0 can match at the very start alone, so this skips payloads that
        // merely contain the number further on.
        if (payload.rfind("2012 ", 0) != 0) continue;
        const CRuntimeClass* classes[] = {RUNTIME_CLASS(CIcsConf)};
        // Reads the payload back as a record, so the check covers what the engine would receive
        // and not what the page shows.
        auto parsed = CConfigMessage::ParseObject(payload, classes, CConfigMessage::Identity::kFromHeader);
        ASSERT_TRUE(parsed.record);
        // The cast relies on the class list above naming CIcsConf alone.
        const auto& sent = static_cast<const CIcsConf&>(*parsed.record);
        EXPECT_EQ(sent.m_words[CIcsConf::kSharingEnabled], 1);
        EXPECT_EQ(sent.m_externalAdapter, "eth0");
        EXPECT_EQ(sent.m_internalAdapter, "eth1");
    }
}

TEST(EnginePagesHostile, BadAnswersShowNothingAndHarmNoPage) {
    Fixture f;
    ASSERT_TRUE(f.Open());
    CIpRange range("10.0.0.1", "10.0.0.9");
    range.SetId(7);
    std::string goodRange = ScriptedEngine::Object(MON_EVT_IP_RANGE, range);
    std::string entry = ScriptedEngine::Object(MON_REP_PHONEBOOK_ENTRY, CDodEntry("Office", "", "", "", ""));
    std::string sharing = ScriptedEngine::Object(MON_EVT_ICS_CONFIG, Sharing());
    // Keeps the text up to the first NUL, the NUL itself and three bytes more, so the record
    // begins but ends early. With the NUL at position 16, 20 bytes remain.
    auto cut = [](const std::string& payload) { return payload.substr(0, payload.find('\0') + 4); };
    // Changes the first match and leaves the rest, so a record's bytes arrive under another class
    // name or number. The text must occur in the payload, since replace throws when find has
    // returned npos.
    auto renamed = [](std::string payload, const std::string& from, const std::string& to) {
        return payload.replace(payload.find(from), from.size(), to);
    };
    // Plain text answers that stop after the number, the sign or the name, carry a word where a
    // value belongs, or name something unknown.
    for (const char* text : {"6", "6 1 +", "6 1 + ", "6 1 + Port", "6 1 + Port abc", "6 1 + Nothing 1",
                             "21 1 + ", "21 1 + AutoDial", "22", "24 1 +", "39", "39 1 + CIpRange", "41",
                             "41 x - CIpRange ", "41 99 - CIpRange ", "2012 1 + CIcsConf", "x"})
        f.engine.Text(text);
    // The NUL is added as a character, because one inside a literal would end the string there.
    // The last two payloads have a proper header with no record behind it, or three stray bytes.
    for (const std::string& payload :
         {cut(goodRange), cut(entry), cut(sharing), renamed(goodRange, "CIpRange", "CDodEntry"),
          renamed(entry, "22", "39"), renamed(sharing, "CIcsConf", "CIpRange"),
          renamed(entry, "CDodEntry", "CIcsConf"), std::string("24 1 + CDodEntry ") + '\0',
          std::string("39 1 + CIpRange ") + '\0' + std::string(3, '\xff')})
        f.engine.Send(payload);
    // A good answer after them all is taken.
    f.engine.Send(goodRange);
    // The good range was sent last on the same connection, so by the time its line shows, the bad
    // answers before it have arrived too.
    ASSERT_TRUE(WaitUntil([&] { return f.ranges->Model().rowCount() > 0; }));
    // The condition is never true, so this just lets 100 ms pass for anything that would still
    // show up late.
    WaitUntil([] { return false; }, 100);
    // Exactly one line: the good range, and none from the damaged copies of it.
    EXPECT_EQ(f.ranges->Model().rowCount(), 1);
    EXPECT_EQ(f.dial->Entries()->count(), 0);
    EXPECT_FALSE(f.ics->Internet()->isEnabled());
    EXPECT_FALSE(f.dial->HasEngineEntry());
    // The server page still lacks its values, so no bad answer was counted as one of them.
    EXPECT_FALSE(f.server->Form().Complete());
    EXPECT_TRUE(f.app.Socket() && f.app.Socket()->IsConnected());
}
