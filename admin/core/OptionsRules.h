// What the Options sheet's pages show and store: their defaults, the ranges of their counts, the
// list style as check boxes, the chart colours with their system-colour switches, and what the main
// frame redoes when the sheet ends with OK.
#pragma once

#include <array>
#include <cstdint>

#include "admin/core/TrevalloSettings.h"

namespace options {

// General page.
struct GeneralChoice {
    int32_t whenStarting = 0;  // 0 last engine, 1 ask for the login, 2 disconnected
    int32_t recentSize = 4;
    bool tooltips = true;
    bool serverNameFirst = false;
};
inline constexpr int32_t kMinRecent = 1;
inline constexpr int32_t kMaxRecent = 16;
GeneralChoice LoadGeneral();
void StoreGeneral(const GeneralChoice& choice);

// Toolbar page.
struct ToolbarChoice {
    bool flat = false;
    bool buttonsInMenu = true;
};
ToolbarChoice ToolbarDefaults();
ToolbarChoice LoadToolbar();
void StoreToolbar(const ToolbarChoice& choice);

// List page: the item lists' extended style ("View"/"List"), one bit per control.
enum class Activate { kStandard, kOneClick, kTwoClick };
struct ListChoice {
    bool gridlines = false;
    bool trackSelect = false;
    bool headerDragDrop = true;
    bool fullRowSelect = true;
    Activate activate = Activate::kStandard;
    bool operator==(const ListChoice&) const = default;
};
// A style with both activate bits reads as Two Click.
ListChoice ListChoiceOf(int32_t style);
// The controls' bits are the whole value: bits no control shows are dropped.
int32_t ListStyleOf(const ListChoice& choice);
ListChoice LoadList();
void StoreList(const ListChoice& choice);

// Charting page: the seven colours as stored (0x00BBGGRR), whatever their switches say.
struct ChartChoice {
    std::array<uint32_t, 7> colours{};  // by trevallo::ChartColour
    bool systemBackground = true;
    bool systemLabelText = true;
    bool transparentCells = false;
    int32_t maxCells = 8;
    uint32_t& Colour(trevallo::ChartColour which) { return colours[static_cast<size_t>(which)]; }
    uint32_t Colour(trevallo::ChartColour which) const { return colours[static_cast<size_t>(which)]; }
    bool operator==(const ChartChoice&) const = default;
};
inline constexpr int32_t kMinCells = 3;
inline constexpr int32_t kMaxCells = 15;
ChartChoice ChartDefaults();
ChartChoice LoadChart();
void StoreChart(const ChartChoice& choice);

// The values the frame notes before the sheet opens and compares after OK.
struct Noted {
    int32_t flat = 0;
    int32_t listStyle = 0;
    int32_t serverNameFirst = 0;
    int32_t tooltips = 0;
    static Noted Now();
};
struct Changes {
    bool listStyle = false;  // hint 8
    bool tooltips = false;   // hint 9
    bool flat = false;       // the toolbar restyled
    bool title = false;      // the window text rebuilt
};
Changes Compare(const Noted& before, const Noted& after);

}  // namespace options
