/*
 * Converts between the stored settings and the values the option pages edit, and works out what
 * changed. Each page has a load and a store function, and toolbar and chart also have defaults
 * that read no stored choice. List options are packed into one style number, and a chart colour
 * shares its number with its system switch. For the changes, the caller takes Noted::Now() before
 * and after the stores and gives both to Compare.
 */
#include "admin/core/OptionsRules.h"

#include "ui/core/RecentServers.h"

namespace options {

namespace {

// These equal the Win32 LVS_EX_ list view styles, and they are also the stored format, so changing
// one would misread saved settings.
constexpr int32_t kGridlines = 0x01;
constexpr int32_t kTrackSelect = 0x08;
constexpr int32_t kHeaderDragDrop = 0x10;
constexpr int32_t kFullRowSelect = 0x20;
constexpr int32_t kOneClick = 0x40;
constexpr int32_t kTwoClick = 0x80;

// The top bit lies outside the 0x00BBGGRR colour, so colour and switch fit in one value.
constexpr uint32_t kSystemColour = 0x80000000u;

using trevallo::ChartColour;

// Loading, storing and defaults all loop over this table; a colour left out would be skipped by
// all three.
constexpr ChartColour kAllColours[] = {ChartColour::kBackground,     ChartColour::kLabelText,
                                       ChartColour::kCellFill,       ChartColour::kCellLine,
                                       ChartColour::kCumPercentLine, ChartColour::kCumPercentFill,
                                       ChartColour::kBorderLine};

// The check box that stands for a colour's system switch, null for a colour without one.
bool* SwitchOf(ChartChoice& choice, ChartColour colour) {
    // The pointer leads into the given choice and is valid only as long as that object.
    switch (colour) {
        case ChartColour::kBackground:
            return &choice.systemBackground;
        case ChartColour::kLabelText:
            return &choice.systemLabelText;
        case ChartColour::kCellFill:
            return &choice.transparentCells;
        default:
            return nullptr;
    }
}

}  // namespace

GeneralChoice LoadGeneral() {
    GeneralChoice choice;
    choice.whenStarting = trevallo::WhenStarting();
    choice.recentSize = trevallo::Section("Setup").GetInt("MRU Size", choice.recentSize);
    choice.tooltips = trevallo::Tooltips() != 0;
    choice.serverNameFirst = trevallo::ShowServerNameFirst() != 0;
    return choice;
}

void StoreGeneral(const GeneralChoice& choice) {
    CRegistrySection setup = trevallo::Section("Setup");
    setup.SetInt("When Starting", choice.whenStarting);
    // An unset size counts as 4, as in LoadGeneral, so leaving it at 4 does not touch the recent
    // list.
    if (setup.GetInt("MRU Size", GeneralChoice{}.recentSize) != choice.recentSize) {
        // The list is read while the old size is still stored, then resized to the new one. The
        // count must already be in range: a negative one would become huge in the cast to size_t.
        CRecentServers recent = CRecentServers::Load();
        setup.SetInt("MRU Size", choice.recentSize);
        recent.Resize(static_cast<size_t>(choice.recentSize));
    }
    CRegistrySection view = trevallo::Section("View");
    view.SetInt("Tooltips", choice.tooltips ? 1 : 0);
    view.SetInt("ShowServerNameFirst", choice.serverNameFirst ? 1 : 0);
}

ToolbarChoice ToolbarDefaults() {
    return ToolbarChoice{trevallo::FlatToolBarDefault() != 0, true};
}

ToolbarChoice LoadToolbar() {
    return ToolbarChoice{trevallo::FlatToolBar() != 0, trevallo::ButtonsInMenu() != 0};
}

void StoreToolbar(const ToolbarChoice& choice) {
    CRegistrySection view = trevallo::Section("View");
    view.SetInt("FlatToolBar", choice.flat ? 1 : 0);
    view.SetInt("Buttons In Menu", choice.buttonsInMenu ? 1 : 0);
}

ListChoice ListChoiceOf(int32_t style) {
    ListChoice choice;
    choice.gridlines = (style & kGridlines) != 0;
    choice.trackSelect = (style & kTrackSelect) != 0;
    choice.headerDragDrop = (style & kHeaderDragDrop) != 0;
    choice.fullRowSelect = (style & kFullRowSelect) != 0;
    choice.activate = (style & kTwoClick)   ? Activate::kTwoClick
                      : (style & kOneClick) ? Activate::kOneClick
                                            : Activate::kStandard;
    return choice;
}

// Reading and packing again normalizes a style: 0xE0 has both activate bits and comes back as
// 0xA0, full row select with two clicks.
int32_t ListStyleOf(const ListChoice& choice) {
    int32_t style = 0;
    if (choice.gridlines) style |= kGridlines;
    if (choice.trackSelect) style |= kTrackSelect;
    if (choice.headerDragDrop) style |= kHeaderDragDrop;
    if (choice.fullRowSelect) style |= kFullRowSelect;
    if (choice.activate == Activate::kOneClick) style |= kOneClick;
    if (choice.activate == Activate::kTwoClick) style |= kTwoClick;
    return style;
}

ListChoice LoadList() {
    // With nothing stored, the default choice packs to 0x30: header drag and full row select.
    return ListChoiceOf(trevallo::Section("View").GetInt("List", ListStyleOf(ListChoice{})));
}

void StoreList(const ListChoice& choice) {
    trevallo::Section("View").SetInt("List", ListStyleOf(choice));
}

ChartChoice ChartDefaults() {
    ChartChoice choice;
    // Only the colours are fetched; the switches and the cell count keep their member defaults.
    for (ChartColour colour : kAllColours)
        choice.Colour(colour) = trevallo::DefaultChartColour(colour);
    return choice;
}

ChartChoice LoadChart() {
    ChartChoice choice;
    for (ChartColour colour : kAllColours) {
        choice.Colour(colour) = trevallo::StoredChartColour(colour);
        // GetChartColour serves only for the switch bit. The colour itself comes from
        // StoredChartColour, so the page can show it even while the switch is on.
        if (bool* on = SwitchOf(choice, colour))
            *on = (trevallo::GetChartColour(colour) & kSystemColour) != 0;
    }
    choice.maxCells = trevallo::MaxParetoCells();
    return choice;
}

void StoreChart(const ChartChoice& choice) {
    // SwitchOf needs an object it may point into for writing, which the const parameter is not.
    ChartChoice copy = choice;
    for (ChartColour colour : kAllColours) {
        bool* on = SwitchOf(copy, colour);
        // White with its switch on is stored as 0x80FFFFFF, with it off as 0x00FFFFFF. The bit is
        // only added, never masked out, so colours must come in with a clear top byte.
        trevallo::SetChartColour(colour, copy.Colour(colour) | (on && *on ? kSystemColour : 0));
    }
    trevallo::Section("Charting").SetInt("MaxParetoCells", choice.maxCells);
}

Noted Noted::Now() {
    // Filled by position with four values of one type, so a wrong order would still compile.
    return Noted{trevallo::FlatToolBar(), trevallo::ListStyle(), trevallo::ShowServerNameFirst(),
                 trevallo::Tooltips()};
}

Changes Compare(const Noted& before, const Noted& after) {
    // The order here is that of Changes, not of Noted; the server name setting ends up as the
    // title flag.
    return Changes{before.listStyle != after.listStyle, before.tooltips != after.tooltips,
                   before.flat != after.flat, before.serverNameFirst != after.serverNameFirst};
}

}  // namespace options
