// The tray's icon, tip and menu as pure functions of the state word, the clock and the clients.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/core/MonitorCommandLine.h"
#include "monitor/core/TrayIconChooser.h"
#include "monitor/core/TrayMenu.h"
#include "platform/Registry.h"
#include "tests/platform/TempRoot.h"

namespace {

// Short names keep the step table readable. In the cycle quoted there, 107 is the active picture
// and 99 the connected one.
constexpr int32_t kConnected = CTrayIconChooser::kConnectedIcon;
constexpr int32_t kActive = CTrayIconChooser::kActiveIcon;
constexpr int32_t kNotConnected = CTrayIconChooser::kNotConnectedIcon;

// "Status" / "-" (separator) / "[Name]" (submenu) with "~" for grey and "*" for the default entry.
std::vector<std::string> Shape(const std::vector<TrayMenuEntry>& menu) {
    std::vector<std::string> shape;
    for (const TrayMenuEntry& entry : menu) {
        // Submenus are handled first and only their title is kept, so a test of their contents
        // must look at the entry's own submenu.
        if (entry.isSubmenu) {
            shape.push_back("[" + entry.item.text + "]");
            continue;
        }
        if (entry.item.IsSeparator()) {
            shape.push_back("-");
            continue;
        }
        std::string text = entry.item.GetText();
        // Removes every ampersand, so the expected texts do not depend on which letter is the
        // shortcut.
        std::erase(text, '&');
        if (entry.item.flags & 1) text = "~" + text;
        // Added after the grey mark, so an entry with both flags would read "*~Text".
        if (entry.item.flags & 0x1000) text = "*" + text;
        shape.push_back(text);
    }
    return shape;
}

}  // namespace

TEST(TrayIcon, ChosenFromTheStateWordAndTheClock) {
    // Times are in milliseconds; lastTraffic is when the traffic last changed, on the same clock
    // as `now`.
    struct Step {
        int32_t state;
        int64_t now;
        int64_t lastTraffic;
        int32_t icon;
    };
    // One chooser through a run: idle link, traffic that blinks every 200 ms through its cycle, the
    // blink stopping a second after the last change, then a dial alternating every 500 ms.
    const Step steps[] = {
        {4, 1000, 0, CTrayIconChooser::kUnavailableIcon},
        {2, 1100, 0, kNotConnected},
        {1, 1200, 0, kConnected},
        {1, 5000, 4999, kActive},  // cycle 107 99 107 99 99, first entry at once
        {1, 5150, 4999, kActive},  // within 200 ms the entry stays
        {1, 5200, 4999, kConnected},
        {1, 5400, 4999, kActive},
        {1, 5600, 4999, kConnected},
        {1, 5800, 4999, kConnected},
        {1, 5999, 4999, kConnected},  // a second after the change: plain again
        {1, 6100, 5950, kActive},     // a new change starts the cycle from its start
        {17, 8000, 5950, kConnected},
        {8, 9000, 5950, kActive},  // a dial starts on the active picture
        {8, 9400, 5950, kActive},
        {8, 9500, 5950, kNotConnected},
        {8, 10000, 5950, kActive},
        {10, 10100, 5950, kNotConnected},  // bit 2 wins over the dial
    };
    // One chooser serves all steps because it remembers where a blink began, so the rows depend on
    // their order. With traffic at 4999 the blink starts at 5000, moves on at 5200, 5400, 5600 and
    // 5800, and ends at 5999, exactly 1000 after the change. The dial starts at 9000, holds at
    // 9400 and flips at 9500 and 10000.
    CTrayIconChooser chooser;
    for (const Step& step : steps)
        EXPECT_EQ(chooser.IconId(step.state, step.now, step.lastTraffic), step.icon)
            << "state " << step.state << " at " << step.now;
}

TEST(TrayIcon, StateTexts) {
    // The state is a set of bits: 17 is 16 + 1 and still reads as connected, while 12 is 8 + 4,
    // where dialing wins over unavailable. 32 sets none of the bits that have a text.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Vantorix is connected to the Internet"},
        {17, "Vantorix is connected to the Internet"},
        {2, "Vantorix is not connected to the Internet"},
        {8, "Connecting"},
        {12, "Connecting"},
        {4, "The Vantorix Server is unavailable"},
        {0, "Status Unknown"},
        {32, "Status Unknown"},
    };
    for (auto [state, text] : cases)
        EXPECT_EQ(CTrayIconChooser::StateText(state), text) << state;
}

TEST(TrayMenu, EntriesForEachStateWord) {
    struct Case {
        int32_t state;
        bool advanced;
        bool local;
        std::vector<std::string> shape;
    };
    // State 1 alone has no Connect or Disconnect, while 17, with bit 16 added, has both. Dialing,
    // state 8, greys Connect and leaves Disconnect as the way to cancel. The server pair shows in
    // the two rows that are both advanced and local, with Start open only in state 4.
    const Case cases[] = {
        // Reached through another interface: nothing to dial or hang up.
        {1, false, false, {"*Status...", "About...", "-", "Close"}},
        {2, false, false, {"*Status...", "About...", "-", "Connect", "~Disconnect", "-", "Close"}},
        {4,
         true,
         true,
         {"*Status...", "Properties...", "About...", "-", "~Connect", "~Disconnect", "-", "Start Server",
          "~Stop Server", "-", "Close"}},
        {8, false, false, {"*Status...", "About...", "-", "~Connect", "Disconnect", "-", "Close"}},
        {17,
         true,
         false,
         {"*Status...", "Properties...", "About...", "-", "~Connect", "Disconnect", "-", "Close"}},
        {2,
         true,
         true,
         {"*Status...", "Properties...", "About...", "-", "Connect", "~Disconnect", "-", "~Start Server",
          "Stop Server", "-", "Close"}},
    };
    for (const Case& c : cases) {
        // A fresh input for each row, so no clients or tools slip into the shapes.
        TrayMenuInput input;
        input.state = c.state;
        input.advanced = c.advanced;
        input.localEngine = c.local;
        EXPECT_EQ(Shape(ComposeTrayMenu(input)), c.shape)
            << "state " << c.state << " advanced " << c.advanced;
    }
}

TEST(TrayMenu, PropertiesByDefaultOnlyWhenAdvanced) {
    TrayMenuInput input;
    input.state = 1;
    input.propsByDefault = true;
    // Properties is not offered without `advanced`, so the wish for it as default is ignored and
    // Status keeps the mark.
    EXPECT_EQ(Shape(ComposeTrayMenu(input))[0], "*Status...");
    input.advanced = true;
    std::vector<std::string> shape = Shape(ComposeTrayMenu(input));
    // Properties does not just take the default mark, it also moves ahead of Status.
    EXPECT_EQ(shape[0], "*Properties...");
    EXPECT_EQ(shape[1], "Status...");
}

TEST(TrayMenu, ClientSubmenusTakeThirtyCommandsEach) {
    TrayMenuInput input;
    input.state = 1;
    // The first value is the command and the third the flags. The empty braces make a separator,
    // and 29 is the last command that fits a block of thirty.
    std::vector<CPopupMenuItem> items = {{0, 0, 0, "Open"}, {}, {1, 0, 0x1000, "Status"}, {29, 0, 0, "Last"}};
    input.clients = {{"First", items}, {"Proxy", items}, {"Third", items}};
    std::vector<TrayMenuEntry> menu = ComposeTrayMenu(input);
    std::vector<std::string> shape = Shape(menu);
    EXPECT_EQ(shape, (std::vector<std::string>{"*Status...", "About...", "-", "[First]", "[Proxy]", "[Third]",
                                               "-", "Close"}));
    std::vector<int32_t> second, third;
    // Index 4 is the second client: three fixed entries and [First] come before it.
    for (const CPopupMenuItem& item : menu[4].submenu)
        second.push_back(item.command);
    for (const CPopupMenuItem& item : menu[5].submenu)
        third.push_back(item.command);
    // 1124 + 30 * 1 = 1154 is the block's start, so commands 0, 1 and 29 become 1154, 1155 and
    // 1183. The separator keeps -1 and is not shifted. The third client starts at 1184, right
    // after 1183.
    EXPECT_EQ(second, (std::vector<int32_t>{1154, -1, 1155, 1183}));
    EXPECT_EQ(third, (std::vector<int32_t>{1184, -1, 1185, 1213}));
    // Renumbering leaves the flags alone, so a client's default mark survives.
    EXPECT_EQ(menu[4].submenu[2].flags, 0x1000);
}

TEST(TrayMenu, ToolsBesideTheProgram) {
    TempRoot root;
    std::filesystem::path folder = root.Path();
    EXPECT_TRUE(FindTrayTools(folder.string()).empty());
    // A file of this name is enough to be found; writing it this way sets no execute permission.
    std::ofstream(folder / "Setwright") << "#!/bin/sh\n";
    std::vector<TrayTool> tools = FindTrayTools(folder.string());
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].text, "Setwright...");
    EXPECT_EQ(tools[0].path, (folder / "Setwright").string());
    // The Title replaces the tool's name, and the dots are added to it afterwards.
    std::ofstream(folder / "Setwright.ini") << "[Custom]\nTitle=Network Wizard\n";
    // The empty value name is the key's default value. This tool's path comes from the registry,
    // so it need not lie beside the program.
    registry::SetString(Hive::LocalMachine,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FtpTrevallo.exe", "",
                        "/opt/ftp/FtpTrevallo");
    tools = FindTrayTools(folder.string());
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].text, "Network Wizard...");
    EXPECT_EQ(tools[1].command, 1047);
    EXPECT_EQ(tools[1].path, "/opt/ftp/FtpTrevallo");

    // With no client the tools have a separator of their own.
    TrayMenuInput input;
    input.state = 1;
    input.tools = tools;
    // A client with no items still gets its submenu, here placed directly after the tools with no
    // separator between.
    input.clients = {{"Proxy", {}}};
    EXPECT_EQ(Shape(ComposeTrayMenu(input)),
              (std::vector<std::string>{"*Status...", "About...", "-", "Network Wizard...", "FTP Trevallo...",
                                        "[Proxy]", "-", "Close"}));
}

TEST(CommandLine, TheOneShotSwitch) {
    // Spaces around the line are ignored, either - or / may lead, and the word must follow at once
    // in lower case. Only the start is compared, so further text after the word still matches, but
    // a switch behind another argument does not.
    const std::pair<const char*, bool> cases[] = {
        {"-finddalvanto", true},
        {"/finddalvanto", true},
        {"  -finddalvanto  ", true},
        {"-finddalvantoAndMore x", true},
        {"finddalvanto", false},
        {"-FindDalvanto", false},
        {"- finddalvanto", false},
        {"--finddalvanto", false},
        {"", false},
        {"-", false},
        {"x -finddalvanto", false},
    };
    for (auto [line, oneShot] : cases)
        EXPECT_EQ(IsInformationMode(line), oneShot) << '"' << line << '"';
    // Writable arrays, because argv holds pointers to non-const char.
    char program[] = "SpindrelMonitor", a[] = "-find", b[] = "dalvanto";
    char* argv[] = {program, a, b};
    // The program's name is left out and the rest is joined by one space, so a switch split over
    // two arguments stays split.
    EXPECT_EQ(JoinArguments(3, argv), "-find dalvanto");
}
