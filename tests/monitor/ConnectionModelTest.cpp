// The Connection page's and Status dialog's texts from the state word and the engine's notices.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "monitor/core/ConnectionModel.h"
#include "monitor/core/MonitorApp.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DialerState.h"
#include "shared/records/DunPerf.h"
#include "shared/records/MonitorCodes.h"
#include "tests/platform/TempRoot.h"

namespace {

// Fixed locales keep the expected texts independent of the machine's settings. German swaps the
// roles of comma and point, so a separator written by hand would show up.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Reachable plus own link is a connection the engine dialled itself; reachable alone, as in
// kForeign below, is one it did not. Names and the Disconnect button depend on this difference.
constexpr int32_t kConnected = kStateReachable | kStateOwnLink;
constexpr int32_t kForeign = kStateReachable;
constexpr int32_t kIdle = kStateNotReachable;
constexpr int32_t kDial = kStateDialling;
constexpr int32_t kGone = kStateEngineUnreachable;

// Gives the bare message without a frame, as CDVMessage takes it. A failed build is recorded as a
// test failure but does not stop the test, so the returned text may then be unusable.
std::string ObjectPayload(int32_t code, const CDVObject& record) {
    std::string message;
    CConfigMessage::Fault fault;
    EXPECT_TRUE(CConfigMessage::BuildObject(code, '+', record, message, fault));
    return message;
}

// Both times are in seconds, and the duration shown is sampled minus connected: 0 and 65 give
// "00:01:05".
CDVMessage Performance(int32_t received, int32_t sent, int32_t speed, int64_t connected, int64_t sampled) {
    CDunPerf sample;
    sample.m_bytesReceived = received;
    sample.m_bytesSent = sent;
    sample.m_connectSpeed = speed;
    sample.m_connectTime = CTime(connected);
    sample.m_sampleTime = CTime(sampled);
    return CDVMessage(ObjectPayload(MON_EVT_PERFORMANCE, sample));
}

// The tests here vary the texts and the name; the two leading numbers of the record stay at 1 and
// 0.
CDVMessage DialerState(const std::string& stateText, const std::string& errorText, const std::string& name) {
    return CDVMessage(ObjectPayload(MON_EVT_DIALER_STATE, CDialerState(1, 0, stateText, errorText, name)));
}

// Fields not set here keep the defaults of ConnectionFacts; a test that needs satelliteAvailable
// or advanced sets them on the result.
ConnectionFacts Facts(int32_t state, std::string name = "Office DSL", int32_t allowRemoteDisconnect = 1) {
    ConnectionFacts facts;
    facts.state = state;
    facts.connectionName = std::move(name);
    facts.allowRemoteDisconnect = allowRemoteDisconnect;
    return facts;
}

}  // namespace

TEST(ConnectionModel, FiguresFollowTheLocale) {
    struct Case {
        int32_t speed;
        QLocale locale;
        std::string text;
    };
    // The unit is chosen from the raw number before rounding. 999999 is still below a million, so
    // it becomes 999.999 Kbps and rounds to "1,000.0 Kbps" instead of moving up to Mbps. Plain bps
    // run to 9999, and zero or less has no speed to show.
    const Case cases[] = {
        {0, kEnglish, "N/A"},
        {-5, kEnglish, "N/A"},
        {1, kEnglish, "1 bps"},
        {9999, kEnglish, "9,999 bps"},
        {9999, kGerman, "9.999 bps"},
        {10000, kEnglish, "10.0 Kbps"},
        {10000, kGerman, "10,0 Kbps"},
        {999999, kEnglish, "1,000.0 Kbps"},
        {1000000, kEnglish, "1.0 Mbps"},
        {1500000, kEnglish, "1.5 Mbps"},
        {INT_MAX, kEnglish, "2,147.5 Mbps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConnectionModel::SpeedText(c.speed, c.locale), c.text) << c.speed;

    // Zero is a real count and is written as "0", whereas SpeedText turns a zero speed into "N/A".
    EXPECT_EQ(CConnectionModel::CountText(0, kEnglish), "0");
    EXPECT_EQ(CConnectionModel::CountText(1234567, kEnglish), "1,234,567");
    EXPECT_EQ(CConnectionModel::CountText(1234567, kGerman), "1.234.567");
    // Past 2 GiB the engine's 32-bit counter reads negative; it is still a count.
    EXPECT_EQ(CConnectionModel::CountText(-1, kEnglish), "4,294,967,295");
}

TEST(ConnectionModel, DurationsCountHoursPastADay) {
    struct Case {
        int64_t seconds;
        std::string text;
    };
    // Hours have at least two digits and no upper limit, so 360000 gives "100:00:00" with no days
    // split off. A negative span counts as zero. INT64_MAX leaves 1807 seconds after the whole
    // hours, which is 30:07, so the sum must hold in 64 bits.
    const Case cases[] = {
        {0, "00:00:00"},      {59, "00:00:59"},
        {3661, "01:01:01"},   {86400, "24:00:00"},
        {359999, "99:59:59"}, {360000, "100:00:00"},
        {-30, "00:00:00"},    {INT64_MAX, "2562047788015215:30:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConnectionModel::DurationText(c.seconds), c.text) << c.seconds;
}

TEST(ConnectionModel, PerformanceNoticesFillTheFigures) {
    struct Case {
        const char* what;
        CDVMessage message;
        std::string received, sent, speed, duration;
    };
    // The first three rows are readable samples. In the huge one, 4294967295 seconds are 1193046
    // hours and 1695 seconds, hence 28:15; in the third, 10 minus 5000 is negative and shows as
    // zero. The other rows fail at different depths: no header, no image, a cut image, the wrong
    // class, no id. None may fill even one figure. The explicit string lengths keep the NUL and
    // what follows it.
    const Case cases[] = {
        {"a sample", Performance(1234, 56, 1500000, 1000, 1000 + 360000), "1,234", "56", "1.5 Mbps",
         "100:00:00"},
        {"huge values", Performance(INT_MAX, -1, INT_MAX, 0, UINT32_MAX), "2,147,483,647", "4,294,967,295",
         "2,147.5 Mbps", "1193046:28:15"},
        {"sampled before the link came up", Performance(1, 2, 3, 5000, 10), "1", "2", "3 bps", "00:00:00"},
        {"empty", CDVMessage(""), "N/A", "N/A", "N/A", "N/A"},
        {"code alone", CDVMessage(std::string("2005\0", 5)), "N/A", "N/A", "N/A", "N/A"},
        {"header without image", CDVMessage(std::string("2005 7 + CDunPerf \0", 19)), "N/A", "N/A", "N/A",
         "N/A"},
        {"cut image", CDVMessage(ObjectPayload(MON_EVT_PERFORMANCE, CDunPerf()).substr(0, 30)), "N/A", "N/A",
         "N/A", "N/A"},
        {"another record", CDVMessage(ObjectPayload(MON_EVT_PERFORMANCE, CDialerState())), "N/A", "N/A",
         "N/A", "N/A"},
        {"not a record", CDVMessage(std::string("2005 x + 12345678\0garbage", 25)), "N/A", "N/A", "N/A",
         "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each row, so figures from a good sample cannot linger and hide a bad
        // one.
        CConnectionModel model(CConnectionModel::Window::kPage, kEnglish);
        model.Start(Facts(kConnected), true);
        model.OnEngineMessage(c.message, Facts(kConnected));
        const ConnectionView& view = model.View();
        EXPECT_EQ(view.bytesReceived, c.received);
        EXPECT_EQ(view.bytesSent, c.sent);
        EXPECT_EQ(view.speed, c.speed);
        EXPECT_EQ(view.duration, c.duration);
    }
}

TEST(ConnectionModel, FiguresReturnToNotAvailableOnceWhenTheLinkGoes) {
    CConnectionModel model(CConnectionModel::Window::kPage, kEnglish);
    model.Start(Facts(kConnected), true);
    model.Tick(Facts(kConnected));
    model.OnEngineMessage(Performance(100, 200, 28800, 0, 65), Facts(kConnected));
    EXPECT_EQ(model.View().bytesReceived, "100");
    EXPECT_EQ(model.View().secondLine, "Connected to Office DSL");
    // Nothing changed since the last tick, so it reports false. The duration comes from the
    // sample's own two times and does not run on with the ticks.
    EXPECT_FALSE(model.Tick(Facts(kConnected)));
    EXPECT_EQ(model.View().duration, "00:01:05");

    // The change of state is what clears the figures and the second line, and the tick reports it
    // with true.
    EXPECT_TRUE(model.Tick(Facts(kIdle)));
    // The pointers work because View() hands out a reference to the view, not a copy.
    for (const std::string* figure :
         {&model.View().bytesReceived, &model.View().bytesSent, &model.View().speed, &model.View().duration})
        EXPECT_EQ(*figure, "N/A");
    EXPECT_EQ(model.View().secondLine, "");

    // A dial error shown afterwards stays: the figures were cleared once, not on every tick.
    model.OnEngineMessage(DialerState("Disconnected", "The line is busy.", "Office DSL"), Facts(kIdle));
    EXPECT_EQ(model.View().secondLine, "The line is busy.");
    model.Tick(Facts(kIdle));
    EXPECT_EQ(model.View().secondLine, "The line is busy.");
}

TEST(ConnectionModel, TheDialogTitleFollowsTheState) {
    struct Case {
        int32_t state;
        std::string name;
        std::string title;
    };
    // The reachable and dialling rows use the link's name, or "the Internet" when it is empty. The
    // last row has a name but no state bit, and the name alone does not bring it into the title.
    const Case cases[] = {
        {kConnected, "Office DSL", "Connected to Office DSL"},
        {kForeign, "the Internet", "Connected to the Internet"},
        // The engine names no link it did not dial.
        {kForeign, "", "Connected to the Internet"},
        {kDial, "Office DSL", "Connecting to Office DSL"},
        {kDial, "", "Connecting to the Internet"},
        {kIdle, "", "Not Connected to the Internet"},
        {kGone, "", "Vantorix Status"},
        {0, "Office DSL", "Vantorix Status"},
    };
    for (const Case& c : cases) {
        CConnectionModel dialog(CConnectionModel::Window::kStatusDialog, kEnglish);
        dialog.Start(Facts(c.state, c.name), true);
        dialog.Tick(Facts(c.state, c.name));
        EXPECT_EQ(dialog.View().title, c.title) << c.state << " " << c.name;
        // The title says it: the dialog's second line stays empty while connected or dialling.
        if (c.state & (kStateReachable | kStateDialling)) {
            EXPECT_EQ(dialog.View().secondLine, "");
        }

        // The same facts drive a page model, whose title must stay empty in every state.
        CConnectionModel page(CConnectionModel::Window::kPage, kEnglish);
        page.Start(Facts(c.state, c.name), true);
        page.Tick(Facts(c.state, c.name));
        EXPECT_EQ(page.View().title, "");
    }
}

TEST(ConnectionModel, DialerNoticesSetTheStatusLines) {
    struct Case {
        const char* what;
        int32_t state;
        CDVMessage notice;
        std::string status, secondLine;
        std::optional<std::string> dialledName;
    };
    // The notice's own name is handed back while a dial is running without an error. The connected
    // row shows the other side: the notice says "Other", but the line uses "Office DSL" from the
    // facts. An empty name handed back is still a value, unlike nullopt, which leaves the
    // application's name alone.
    const Case cases[] = {
        {"dialling", kDial, DialerState("Dialing 555-0100", "", "Office DSL"), "Dialing 555-0100",
         "Connecting to Office DSL", "Office DSL"},
        {"dialling an unnamed link", kDial, DialerState("Dialing", "", ""), "Dialing",
         "Connecting to the Internet", ""},
        {"a failed dial", kDial, DialerState("Disconnected", "No dial tone.", "Office DSL"), "Disconnected",
         "No dial tone.", std::nullopt},
        {"connected", kConnected, DialerState("Connected", "", "Other"), "Connected",
         "Connected to Office DSL", std::nullopt},
        {"connected through an unnamed link", kForeign, DialerState("Connected", "", ""), "Connected",
         "Connected to the Internet", std::nullopt},
        {"idle", kIdle, DialerState("Idle", "", "Office DSL"), "Idle", "", std::nullopt},
        {"cut notice", kDial, CDVMessage(ObjectPayload(MON_EVT_DIALER_STATE, CDialerState()).substr(0, 28)),
         "The Vantorix Server is unavailable", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConnectionModel model(CConnectionModel::Window::kPage, kEnglish);
        // Starting from kGone gives a status text that none of the readable notices carries. The
        // cut notice must leave it standing, although the facts passed with it say dialling.
        model.Start(Facts(kGone, c.state == kForeign ? "" : "Office DSL"), true);
        CConnectionModel::Effect effect =
            model.OnEngineMessage(c.notice, Facts(c.state, c.state == kForeign ? "" : "Office DSL"));
        EXPECT_EQ(model.View().statusText, c.status);
        EXPECT_EQ(model.View().secondLine, c.secondLine);
        EXPECT_EQ(effect.connectionName, c.dialledName);
    }
}

TEST(ConnectionModel, ButtonsAndIconFollowTheStateWord) {
    struct Case {
        int32_t state;
        int32_t allowRemoteDisconnect;
        int32_t icon;
        // "C"/"c": Connect shown enabled/greyed, "D" Disconnect shown, "-" hidden.
        std::string buttons;
    };
    // Connect goes with the idle states and is greyed without an engine. Disconnect needs
    // permission and must not appear for a foreign link, since the engine did not dial it. The
    // permission has no effect on Connect, as the two idle rows show.
    const Case cases[] = {
        {kIdle, 1, CConnectionModel::kNotConnectedIcon, "C-"},
        {kIdle, 0, CConnectionModel::kNotConnectedIcon, "C-"},
        {kGone, 1, CConnectionModel::kUnavailableIcon, "c-"},
        {kConnected, 1, CConnectionModel::kConnectedIcon, "-D"},
        {kConnected, 0, CConnectionModel::kConnectedIcon, "--"},
        {kForeign, 1, CConnectionModel::kConnectedIcon, "--"},
        {0, 1, CConnectionModel::kConnectedIcon, "-D"},
    };
    for (const Case& c : cases) {
        CConnectionModel model(CConnectionModel::Window::kPage, kEnglish);
        model.Start(Facts(c.state, "x", c.allowRemoteDisconnect), true);
        // The first tick after Start reports a change even though the facts are the same as those
        // given to Start.
        EXPECT_TRUE(model.Tick(Facts(c.state, "x", c.allowRemoteDisconnect)));
        const ConnectionView& view = model.View();
        std::string buttons = !view.connectVisible ? "-" : view.connectEnabled ? "C" : "c";
        // A greyed Disconnect would give "d", which no row expects, so wherever the button is
        // shown it must also be enabled.
        buttons += view.disconnectVisible && view.disconnectEnabled ? "D"
                   : view.disconnectVisible                         ? "d"
                                                                    : "-";
        EXPECT_EQ(view.iconId, c.icon) << c.state;
        EXPECT_EQ(buttons, c.buttons) << c.state << " allow " << c.allowRemoteDisconnect;
    }
}

TEST(ConnectionModel, DiallingAnimatesFromTheSecondPicture) {
    CConnectionModel model(CConnectionModel::Window::kPage, kEnglish);
    model.Start(Facts(kIdle), true);
    model.Tick(Facts(kIdle));
    std::vector<int32_t> icons;
    std::vector<std::string> texts;
    // The pictures run 100 to 103, then 111 to 117, and back. Eleven pictures there and back
    // without repeating the ends make a round of 20 ticks, so the 21st tick shows 101 again.
    for (int tick = 0; tick < 21; ++tick) {
        // The notice arrives before the third tick. It replaces the status text, but the animation
        // goes on to 103 without starting over.
        if (tick == 2) model.OnEngineMessage(DialerState("Dialing 555-0100", "", "Office DSL"), Facts(kDial));
        // While dialling each tick moves the picture on, so each one reports a change.
        EXPECT_TRUE(model.Tick(Facts(kDial)));
        icons.push_back(model.View().iconId);
        texts.push_back(model.View().statusText);
    }
    const std::vector<int32_t> expected = {101, 102, 103, 111, 112, 113, 114, 115, 116, 117, 116,
                                           115, 114, 113, 112, 111, 103, 102, 101, 100, 101};
    EXPECT_EQ(icons, expected);
    EXPECT_EQ(texts[0], "Connecting");
    EXPECT_EQ(texts[2], "Dialing 555-0100");
    EXPECT_TRUE(model.View().disconnectVisible);
    EXPECT_FALSE(model.View().connectVisible);

    model.Tick(Facts(kConnected));
    EXPECT_EQ(model.View().iconId, CConnectionModel::kConnectedIcon);
    // The loop ended on 101, so an animation that merely paused would go on with 102. Getting 101
    // shows that leaving the dialling state starts it afresh.
    model.Tick(Facts(kDial));
    EXPECT_EQ(model.View().iconId, 101);
}

TEST(ConnectionModel, StartHidesWhatDoesNotApply) {
    struct Case {
        CConnectionModel::Window window;
        bool showAds, satellite, advanced;
        bool adsVisible, satelliteVisible, advancedVisible;
    };
    // Advanced appears in the dialog alone: both page rows have it allowed and still hide it. The
    // ads and satellite parts follow their own flags in either window.
    const Case cases[] = {
        {CConnectionModel::Window::kPage, true, true, true, true, true, false},
        {CConnectionModel::Window::kPage, false, false, true, false, false, false},
        {CConnectionModel::Window::kStatusDialog, false, true, true, false, true, true},
        {CConnectionModel::Window::kStatusDialog, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        ConnectionFacts facts = Facts(kIdle);
        facts.satelliteAvailable = c.satellite;
        facts.advanced = c.advanced;
        CConnectionModel model(c.window, kEnglish);
        // No tick follows, so what is checked here is the work of Start by itself.
        model.Start(facts, c.showAds);
        EXPECT_EQ(model.View().adsVisible, c.adsVisible);
        EXPECT_EQ(model.View().satelliteVisible, c.satelliteVisible);
        EXPECT_EQ(model.View().advancedVisible, c.advancedVisible);
        EXPECT_EQ(model.View().statusText, "Vantorix is not connected to the Internet");
    }

    CConnectionModel foreign(CConnectionModel::Window::kPage, kEnglish);
    foreign.Start(Facts(kForeign), true);
    EXPECT_FALSE(foreign.View().connectVisible);
    EXPECT_FALSE(foreign.View().disconnectVisible);
    CConnectionModel locked(CConnectionModel::Window::kPage, kEnglish);
    // Without the permission to disconnect, an idle page still offers Connect.
    locked.Start(Facts(kIdle, "x", 0), true);
    EXPECT_TRUE(locked.View().connectVisible);
    EXPECT_FALSE(locked.View().disconnectVisible);
}

TEST(ConnectionModel, TakesItsFactsFromTheApplication) {
    TempRoot root;
    CMonitorApp app(root.Path());
    // Feeds text replies straight into the application's handler, so the test needs neither a
    // socket nor an event loop.
    auto notice = [&](int32_t code, const char* text) {
        app.OnEngineMessage(CDVMessage(CConfigMessage::Reply(code, 0, text)));
    };
    notice(MON_EVT_STATE, "1");
    notice(MON_EVT_SATELLITE_AVAILABLE, "1");
    notice(MON_EVT_ALLOW_REMOTE_DISCONNECT, "0");
    // The engine names no link it did not dial; the title still says where the link goes.
    notice(MON_EVT_CONNECTION_NAME, "");
    CConnectionModel dialog(CConnectionModel::Window::kStatusDialog, kEnglish);
    // ConnectionFactsOf is called again for each step, because facts taken earlier do not follow
    // later notices to the application.
    dialog.Start(ConnectionFactsOf(app), true);
    dialog.Tick(ConnectionFactsOf(app));
    EXPECT_EQ(dialog.View().title, "Connected to the Internet");
    EXPECT_TRUE(dialog.View().satelliteVisible);
    EXPECT_FALSE(dialog.View().disconnectVisible);

    // A dial names its link, and the application keeps that name.
    notice(MON_EVT_STATE, "8");
    CConnectionModel::Effect effect =
        dialog.OnEngineMessage(DialerState("Dialing", "", "Office DSL"), ConnectionFactsOf(app));
    // Stops the test before the optional is dereferenced below if no name came back.
    ASSERT_TRUE(effect.connectionName);
    // The model does not write to the application; it returns the name in the Effect and the
    // caller has to store it. The title is built from the facts, so without this step the next
    // tick would not get "Office DSL" from them.
    app.SetConnectionName(*effect.connectionName);
    dialog.Tick(ConnectionFactsOf(app));
    EXPECT_EQ(dialog.View().title, "Connecting to Office DSL");
    EXPECT_EQ(dialog.View().statusText, "Dialing");
}
