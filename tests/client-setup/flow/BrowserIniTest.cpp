// BFBrowser.ini as the profile functions read and write it, the switches, and the copy's texts.
#include <gtest/gtest.h>

#include "client-setup/core/BrowserIni.h"
#include "client-setup/core/ProgressText.h"
#include "client-setup/core/SetupCommandLine.h"

namespace {

// Checks the ini lookup and update, the command-line switches and the progress wording against
// tables of input and expected result. Nearly all of it works on strings in memory; the one file
// that is asked for doesn't exist. Each row starts from its own text or a fresh state, so rows
// don't depend on their order. The input is streamed into the failure message to show which row
// went wrong.
struct FindCase {
    const char* text;
    const char* key;
    // No value means the key was not found; an empty string means it was found with nothing after
    // the "=".
    std::optional<std::string> value;
};

TEST(BrowserIni, FindsValuesAsTheProfileFunctionsDo) {
    // Section and key match in any case, blanks around names and values are dropped, and quotes
    // around a value are removed. The first match wins, whether the key or the whole section is
    // repeated. A key ahead of the section, a line without "=" and a section header missing its
    // "]" yield nothing, and "ServerX" doesn't pass for "Server".
    const FindCase cases[] = {
        {"[Brackenfold]\nServer=10.0.0.1\n", "Server", "10.0.0.1"},
        {"[brackenfold]\r\n  server  =  10.0.0.1  \r\n", "Server", "10.0.0.1"},
        {"[ Brackenfold ]\nServer=\"a b\"\n", "Server", "a b"},
        {"[Other]\nServer=1\n[Brackenfold]\nListenPort=8080\n", "Server", std::nullopt},
        {"[Brackenfold]\nServer=1\nServer=2\n", "Server", "1"},
        {"[Brackenfold]\nServer=1\n[Brackenfold]\nServer=2\n", "Server", "1"},
        {"Server=1\n[Brackenfold]\n", "Server", std::nullopt},
        {"[Brackenfold]\nServerX=1\nServer\n", "Server", std::nullopt},
        {"[Brackenfold]\nServer=\n", "Server", ""},
        {"[Brackenfold\nServer=1\n", "Server", std::nullopt},
        {"", "Server", std::nullopt},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(browser_ini::Find(c.text, "Brackenfold", c.key), c.value) << c.text;
    // An overlong value is cut to its first kMaxValue characters instead of being refused. The
    // text has no final newline, so the last line has to count without one.
    std::string longValue(600, 'x');
    EXPECT_EQ(browser_ini::Find("[Brackenfold]\nServer=" + longValue, "Brackenfold", "Server"),
              std::string(browser_ini::kMaxValue, 'x'));
}

// Both are whole file texts; the section, key and new value are the same for every row.
struct SetCase {
    const char* before;
    const char* after;
};

TEST(BrowserIni, SetKeepsEveryOtherLine) {
    const SetCase cases[] = {
        {"", "[Brackenfold]\nServer=10.0.0.9\n"},
        {"; kept\n", "; kept\n[Brackenfold]\nServer=10.0.0.9\n"},
        {"[Brackenfold]\nServer=1\nListenPort=80\n", "[Brackenfold]\nServer=10.0.0.9\nListenPort=80\n"},
        {"[Brackenfold]\r\nserver = 1\r\n", "[Brackenfold]\r\nServer=10.0.0.9\r\n"},
        {"[Brackenfold]\nListenPort=80\n\n[Other]\nServer=1\n",
         "[Brackenfold]\nListenPort=80\nServer=10.0.0.9\n\n[Other]\nServer=1\n"},
        {"[Brackenfold]\nListenPort=80", "[Brackenfold]\nListenPort=80\nServer=10.0.0.9\n"},
        {"[Other]\nServer=1", "[Other]\nServer=1\n[Brackenfold]\nServer=10.0.0.9\n"},
    };
    for (const SetCase& c : cases)
        EXPECT_EQ(browser_ini::Set(c.before, "Brackenfold", "Server", "10.0.0.9"), c.after) << c.before;
    // A newline inside the value would split it into a second ini line, so it is written as a
    // blank.
    EXPECT_EQ(browser_ini::Set("", "Brackenfold", "Server", "a\nb"), "[Brackenfold]\nServer=a b\n");
}

// A missing file isn't an error to the caller: the three values come back empty.
TEST(BrowserIni, MissingFileReadsEmpty) {
    browser_ini::Values values = browser_ini::Read("/nonexistent/BFBrowser.ini");
    EXPECT_EQ(values.server, "");
    EXPECT_EQ(values.listenPort, "");
    EXPECT_EQ(values.configPort, "");
}

struct SwitchCase {
    const char* line;
    bool server, installMonitor, buildDisk, onlyBuildDisk, uninstall, noMonitorCopy;
};

TEST(Switches, AreFoundAnywhereInTheLowerCasedLine) {
    // Switches match as parts of the line, so "-SERVERNOZRN" sets server as well as turning
    // installMonitor off. "-OnlyBuildDisk" doesn't contain "-builddisk", yet has to set both disk
    // flags. Without its dash a word does nothing, and "-nozrncopy" leaves installMonitor on.
    const SwitchCase cases[] = {
        {"", false, true, false, false, false, false},
        {"-server", true, true, false, false, false, false},
        {"  -SERVERNOZRN ", true, false, false, false, false, false},
        {"-server -builddisk", true, true, true, false, false, false},
        {"-OnlyBuildDisk", false, true, true, true, false, false},
        {"x-uninstallx", false, true, false, false, true, false},
        {"-nozrncopy", false, true, false, false, false, true},
        {"builddisk", false, true, false, false, false, false},
    };
    for (const SwitchCase& c : cases) {
        // A new state for each row, since ApplySwitches() writes into it. The empty line shows the
        // starting values: installMonitor on, the rest off.
        CBrowserSetupState state;
        ApplySwitches(c.line, state);
        EXPECT_EQ(state.server, c.server) << c.line;
        EXPECT_EQ(state.installMonitor, c.installMonitor) << c.line;
        EXPECT_EQ(state.buildDisk, c.buildDisk) << c.line;
        EXPECT_EQ(state.onlyBuildDisk, c.onlyBuildDisk) << c.line;
        EXPECT_EQ(state.uninstall, c.uninstall) << c.line;
        EXPECT_EQ(state.noMonitorCopy, c.noMonitorCopy) << c.line;
    }
}

TEST(ProgressText, EstimateWaitsForBytesAndNamesItsUnits) {
    EXPECT_EQ(progress_text::Estimate(0, 1000, 1000), std::nullopt);
    EXPECT_EQ(progress_text::Estimate(5, 0, 1000), std::nullopt);  // nothing moved: no rate of 0
    EXPECT_EQ(progress_text::Estimate(60, 1000, 1000), std::nullopt);
    EXPECT_EQ(progress_text::Estimate(1, 100, 100), "Estimated completion: 1 sec (100.00 bytes/sec)");
    // 4096 bytes in 2 seconds is 2048 a second, and 2048 * 61 bytes at that rate take 61 seconds.
    EXPECT_EQ(progress_text::Estimate(2, 4096, 2048 * 61),
              "Estimated completion: 1 min, 1 sec (2.00 KB/sec)");
    // The size is 2^32 bytes, too large for a 32-bit int, hence the uint64_t. At 2^20 a second it
    // takes 4096 seconds: 1 hour, 8 minutes and 16 seconds, with the seconds left out of the text.
    EXPECT_EQ(progress_text::Estimate(1, 1 << 20, uint64_t{1} << 20 << 12),
              "Estimated completion: 1 hour, 8 mins (1.00 MB/sec)");
    // A total of 0 gives 0%, with no division by zero.
    EXPECT_EQ(progress_text::BytesOf(0, 0), "0 of 0 bytes (0%)");
    EXPECT_EQ(progress_text::BytesOf(50, 200), "50 of 200 bytes (25%)");
}

}  // namespace
