// The Options sheet's rules without a display: the List page's bits, the counts' ranges, the chart
// colours with their switches and defaults, the recent list's new length, and what the frame redoes.
#include <gtest/gtest.h>

#include "admin/core/OptionsRules.h"
#include "admin/core/TrevalloSettings.h"
#include "tests/platform/TempRoot.h"
#include "ui/core/Form.h"
#include "ui/core/RecentServers.h"

namespace {

using options::Activate;
using options::ListChoice;
using trevallo::ChartColour;

// The four check boxes stand for 0x01, 0x08, 0x10 and 0x20, and the activate choice for 0x40 or
// 0x80. Storing rebuilds the value from these alone: 0xFF comes back as 0x39 plus 0x80, which is
// 0xB9.
TEST(OptionsRules, ListPageShowsTheBitsAndWritesThemBackAsTheWholeValue) {
    struct Case {
        int32_t stored;
        ListChoice shown;
        int32_t written;
    } cases[] = {
        {48, {false, false, true, true, Activate::kStandard}, 0x30},
        {0, {false, false, false, false, Activate::kStandard}, 0},
        {0x01 | 0x08, {true, true, false, false, Activate::kStandard}, 0x09},
        {0x40, {false, false, false, false, Activate::kOneClick}, 0x40},
        {0x80 | 0x20, {false, false, false, true, Activate::kTwoClick}, 0xA0},
        // Both activate bits: Two Click wins, and only its bit goes back.
        {0xC0, {false, false, false, false, Activate::kTwoClick}, 0x80},
        // Bits no control stands for (bit 2, which the lists always add) are not written back.
        {0xFF, {true, true, true, true, Activate::kTwoClick}, 0xB9},
        {0x04 | 0x30, {false, false, true, true, Activate::kStandard}, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Made anew inside the loop, so that a case does not read the value written by the one
        // before.
        TempRoot root;
        trevallo::Section("View").SetInt("List", c.stored);
        ListChoice loaded = options::LoadList();
        EXPECT_EQ(loaded, c.shown);
        options::StoreList(loaded);
        // The fallback of -1 tells a missing value from a stored 0, which the second case expects.
        EXPECT_EQ(trevallo::Section("View").GetInt("List", -1), c.written);
    }
    // Nothing stored: the lists' default, as the Defaults button gives it.
    TempRoot root;
    EXPECT_EQ(options::LoadList(), ListChoice{});
    // The value to be stored has no bit 2. That bit is added on reading the style for a list,
    // where the same default becomes 48 | 4.
    EXPECT_EQ(options::ListStyleOf(ListChoice{}), 48);
}

// Both limits belong to the range. Spaces around a number are accepted, but an empty text or a
// trailing letter is refused with the same message as a number out of range. So is 99999999999,
// which does not fit in 32 bits.
TEST(OptionsRules, CountsOutsideTheirRangeGetTheRangeMessage) {
    struct Case {
        const char* typed;
        int32_t min;
        int32_t max;
        const char* refusal;  // null: taken
    } cases[] = {
        {"17", options::kMinRecent, options::kMaxRecent, "Please enter an integer between 1 and 16."},
        {"0", options::kMinRecent, options::kMaxRecent, "Please enter an integer between 1 and 16."},
        {"", options::kMinRecent, options::kMaxRecent, "Please enter an integer between 1 and 16."},
        {"4x", options::kMinRecent, options::kMaxRecent, "Please enter an integer between 1 and 16."},
        {"16", options::kMinRecent, options::kMaxRecent, nullptr},
        {" 1 ", options::kMinRecent, options::kMaxRecent, nullptr},
        {"2", options::kMinCells, options::kMaxCells, "Please enter an integer between 3 and 15."},
        {"16", options::kMinCells, options::kMaxCells, "Please enter an integer between 3 and 15."},
        {"3", options::kMinCells, options::kMaxCells, nullptr},
        {"15", options::kMinCells, options::kMaxCells, nullptr},
        {"99999999999", options::kMinCells, options::kMaxCells, "Please enter an integer between 3 and 15."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::string> refusal = DialogIntRefusal(c.typed, c.min, c.max);
        // The fallback text makes a wrongly accepted entry readable in the failure. A null refusal
        // must not be compared as a string, hence the two branches.
        if (c.refusal)
            EXPECT_EQ(refusal.value_or("(taken)"), c.refusal);
        else
            EXPECT_FALSE(refusal) << *refusal;
    }
}

// A part with a switch has two stored things, its own colour and whether the system's is used
// instead. The page edits both, while the chart is given one resolved colour.
TEST(OptionsRules, ChartColoursKeepTheirOwnValueBesideTheSystemSwitch) {
    TempRoot root;
    // Nothing stored: the defaults, which are what the Defaults button gives.
    options::ChartChoice stored = options::LoadChart();
    EXPECT_EQ(stored, options::ChartDefaults());
    const std::pair<ChartColour, uint32_t> defaults[] = {
        {ChartColour::kBackground, 0xC0C0C0}, {ChartColour::kLabelText, 0},
        {ChartColour::kCellFill, 0xC0C0C0},   {ChartColour::kCellLine, 0x8000},
        {ChartColour::kCumPercentLine, 255},  {ChartColour::kCumPercentFill, 128},
        {ChartColour::kBorderLine, 0},
    };
    for (const auto& [colour, value] : defaults)
        EXPECT_EQ(stored.Colour(colour), value) << static_cast<int>(colour);
    // The background's own value is 0xC0C0C0 even while its switch is on, so turning the switch
    // off has a colour to show.
    EXPECT_TRUE(stored.systemBackground);
    EXPECT_TRUE(stored.systemLabelText);
    EXPECT_FALSE(stored.transparentCells);
    EXPECT_EQ(stored.maxCells, 8);

    // Switches flipped and colours chosen: the chart reads system colours where a switch is on, the
    // page the chosen colours still.
    options::ChartChoice chosen = stored;
    chosen.systemBackground = false;
    chosen.transparentCells = true;
    // Colour() gives a reference into the choice, so the assignment changes chosen and leaves
    // stored as it was.
    chosen.Colour(ChartColour::kBackground) = 0x123456;
    chosen.Colour(ChartColour::kLabelText) = 0x00FF00;
    chosen.Colour(ChartColour::kCellFill) = 0x0000FF;
    chosen.Colour(ChartColour::kBorderLine) = 0xABCDEF;
    chosen.maxCells = 3;
    options::StoreChart(chosen);
    // Its switch is now off, so the chosen colour comes through. The label text's switch is still
    // on, and the chart gets 0x80000008 in spite of the chosen 0x00FF00.
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kBackground), 0x123456u);
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kLabelText), 0x80000008u);
    // Transparent cells are stored as the cell fill's system switch, so the chart gets 0x80000005
    // and UseCellFillColor reads 1.
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kCellFill), 0x80000005u);
    EXPECT_EQ(trevallo::GetChartColour(ChartColour::kBorderLine), 0xABCDEFu);
    EXPECT_EQ(trevallo::Section("Charting").GetInt("UseCellFillColor", -1), 1);
    EXPECT_EQ(trevallo::Section("Charting").GetInt("UseBackgroundColor", -1), 0);
    EXPECT_EQ(trevallo::MaxParetoCells(), 3);
    // Equality here also proves that the two colours hidden by their switches, 0x00FF00 and
    // 0x0000FF, were stored and not replaced by the system's.
    EXPECT_EQ(options::LoadChart(), chosen);
}

TEST(OptionsRules, GeneralPageStoresItsValuesAndAShorterListForgetsTheRest) {
    TempRoot root;
    EXPECT_EQ(options::LoadGeneral().recentSize, 4);
    // Loaded at the default size of 4, so all four names fit. The newest goes to the front, which
    // is why they are added from d to a.
    CRecentServers recent = CRecentServers::Load();
    for (const char* name : {"d", "c", "b", "a"})
        recent.Add(name);
    options::GeneralChoice choice{2, 2, false, true};
    // Storing a smaller size also cuts the saved list, so the next load finds just a and b, the
    // two newest.
    options::StoreGeneral(choice);
    EXPECT_EQ(trevallo::WhenStarting(), 2);
    EXPECT_EQ(trevallo::Tooltips(), 0);
    EXPECT_EQ(trevallo::ShowServerNameFirst(), 1);
    EXPECT_EQ(CRecentServers::Load().Names(), (std::vector<std::string>{"a", "b"}));
    // Longer again: the forgotten names do not come back.
    choice.recentSize = 16;
    // The cut above removed c and d from the store itself, so a larger size gives room for new
    // names and has nothing to bring back.
    options::StoreGeneral(choice);
    EXPECT_EQ(options::LoadGeneral().recentSize, 16);
    EXPECT_EQ(CRecentServers::Load().Names(), (std::vector<std::string>{"a", "b"}));
}

// Compares the settings noted before the sheet opened with those after it, so that the frame
// redoes no more than it has to. Each case changes at most one value and expects that flag alone.
TEST(OptionsRules, FrameRedoesWhatChanged) {
    using options::Changes;
    using options::Noted;
    // The order of the values is flat, list style, title order, tooltips, as the cases below show
    // by changing one at a time. It differs from the order of the flags in Case.
    const Noted before{0, 48 | 4, 0, 1};
    struct Case {
        const char* name;
        Noted after;
        bool listStyle, tooltips, flat, title;
    } cases[] = {
        {"nothing", before, false, false, false, false},
        {"list style", {0, 0x80 | 4, 0, 1}, true, false, false, false},
        {"tooltips", {0, 48 | 4, 0, 0}, false, true, false, false},
        {"flat", {1, 48 | 4, 0, 1}, false, false, true, false},
        {"title order", {0, 48 | 4, 1, 1}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Changes changes = options::Compare(before, c.after);
        EXPECT_EQ(changes.listStyle, c.listStyle);
        EXPECT_EQ(changes.tooltips, c.tooltips);
        EXPECT_EQ(changes.flat, c.flat);
        EXPECT_EQ(changes.title, c.title);
    }
}

}  // namespace
