// The small rules of the program's settings and windows that need no engine.
#include <gtest/gtest.h>

#include "admin/core/FilteringItems.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TextHelpers.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/Site.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"

// The second argument bounds how much of the text is searched, and the result is an offset from
// its start or npos. With length 10, "Hello World" ends at "Worl", so "world" no longer fits.
TEST(TextHelpers, FindTextNoCase) {
    EXPECT_EQ(trevallo::FindTextNoCase("Hello World", 11, "WORLD"), 6u);
    EXPECT_EQ(trevallo::FindTextNoCase("Hello World", 10, "world"),
              std::string_view::npos);  // past the length
    EXPECT_EQ(trevallo::FindTextNoCase("abc", 100, "abcd"), std::string_view::npos);
    // The X at offset 1 starts a match that fails on the b after it, so the search has to go on
    // and find "xc" at offset 3.
    EXPECT_EQ(trevallo::FindTextNoCase("aXbxc", 5, "xC"), 3u);
}

// Two shapes of ID are told apart. One built on 0x20000 loses that base, so 0x20000 + 165 gives
// 165, although 128 on the same base gives -1 for no help. 0x30000 and 57600 come back unchanged.
TEST(TextHelpers, HelpContextIds) {
    EXPECT_EQ(trevallo::HelpContextId(0x20000 + 165), 165);
    EXPECT_EQ(trevallo::HelpContextId(0x20000 + 128), -1);
    EXPECT_EQ(trevallo::HelpContextId(0x30000), 0x30000);
    EXPECT_EQ(trevallo::HelpContextId(57600), 57600);
}

TEST(TextHelpers, AdDatabaseDates) {
    // The expected texts are in UTC, so the zone is fixed first. tzset makes the C library read
    // the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        int64_t time;
        const char* text;
    } cases[] = {
        {0, "01-01-1970-00:00:00"},
        {1000000000, "09-09-2001-01:46:40"},
        {2145916799, "12-31-2037-23:59:59"},
        {4102444800, "01-01-2100-00:00:00"},  // past 2038
    };
    for (const Case& c : cases)
        EXPECT_EQ(trevallo::AdDatabaseDateText(c.time), c.text) << c.time;
    // Later tests in the same process must not inherit the UTC setting.
    unsetenv("TZ");
    tzset();
}

// The share of the screen depends on its size. At 1024x768 the window starts at a tenth of the
// width and a sixth of the height and takes 8/10 by 2/3, so 1024 * 8 / 10 gives 819. At 1600x1200
// it takes 3/5 of the width from 1/5 in. At 640x480 it keeps margins of 20 and 40, and at 500x300
// it fills the screen.
TEST(TextHelpers, MainWindowPlacement) {
    struct Case {
        int w, h;
        trevallo::WindowRect rect;
    } cases[] = {
        {1024, 768, {102, 128, 819, 512}},
        {1600, 1200, {320, 200, 960, 800}},
        {640, 480, {20, 40, 600, 400}},
        {500, 300, {0, 0, 500, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        trevallo::WindowRect r = trevallo::PlaceMainWindow(c.w, c.h);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
}

TEST(TrevalloSettings, ChartColoursAndListStyle) {
    TempRoot root;
    using trevallo::ChartColour;
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kBackground), 0x80000005u);  // the system's colour
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kCellFill), 0xC0C0C0u);
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kLabelText), 0x80000008u);
    trevallo::SetChartColour(ChartColour::kBackground, 0x123456);
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kBackground), 0x123456u);
    // A value with the top bit set turns on the system colour for this part; its low bits are not
    // kept, so 0x80000010 reads back as 0x80000005.
    trevallo::SetChartColour(ChartColour::kCellFill, 0x80000000u | 0x10);
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kCellFill), 0x80000005u);
    EXPECT_EQ(trevallo::ListStyle(), 48 | 4);
    // The setter is given the path of the chosen file, and the getter returns the folder that
    // holds it.
    trevallo::SetImportFolder("UserImportDir", "/home/admin/users.csv");
    EXPECT_EQ(trevallo::GetImportFolder("UserImportDir"), "/home/admin");
}

TEST(NewRecords, ProxyNamesAndDroppedSites) {
    TempRoot root;
    TestApplication();
    CTrevalloDoc document;
    // The connection is never opened here. Its lists are filled by handing messages to
    // DispatchReply, as if the engine had sent them.
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", 913, "", ""}, "", "1.0.0.1");
    uint32_t id = 1;
    for (const char* name : {"Web", "web 1"}) {
        CWWWProxy proxy;
        proxy.m_name = name;
        proxy.SetId(id++);
        std::string message;
        CConfigMessage::Fault fault;
        ASSERT_TRUE(CConfigMessage::BuildObject(132, '+', proxy, message, fault));
        connection.DispatchReply(message);
    }
    // Adding '\0' as a char makes the terminator part of the message, which a plain literal would
    // lose in the conversion to a string.
    connection.DispatchReply(std::string("78 1 + 10.0.0.1") + '\0');
    // The cast is unchecked and relies on the Servers node being the second top item; the same
    // holds for the site list at item 3, child 3 below.
    auto& servers = static_cast<CDVServers&>(*connection.GetItem(1));
    CWWWProxy fresh;
    fresh.m_name = "WEB";
    servers.PrepareNewProxy(fresh);
    // "WEB" equals "Web" and "WEB 1" equals "web 1" when case is ignored, so 2 is the first free
    // number. The typed case is kept.
    EXPECT_EQ(fresh.m_name, "WEB 2");
    EXPECT_EQ(fresh.m_hostAddresses, std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(servers.UniqueName("Other"), "Other");
    // The second argument is the ID of the proxy being named, whose own entry does not count. "web
    // 1" belongs to ID 2, so it is taken for ID 1 but free for ID 2.
    EXPECT_TRUE(servers.NameTaken("WEB 1", 1));
    EXPECT_FALSE(servers.NameTaken("web 1", 2));  // its own name

    auto& approved = static_cast<CDVSiteList&>(*connection.GetItem(3)->GetChild(3));
    std::unique_ptr<CSite> site = approved.NewDroppedSite("Example", "http://example.com/");
    EXPECT_EQ(site->m_name, "Example");
    EXPECT_EQ(site->m_address, "http://example.com/");
    EXPECT_TRUE(site->m_approved);
    EXPECT_FALSE(site->m_banned);
}
