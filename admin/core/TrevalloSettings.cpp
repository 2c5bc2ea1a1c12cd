/*
 * Reads and writes the program's settings through registry sections opened anew for each call, so
 * nothing is cached here. Most functions go through Section; the chart colours also depend on a
 * table that gives each one its value name, default and optional switch.
 */
#include "admin/core/TrevalloSettings.h"

#include <filesystem>

#include "platform/Format.h"

namespace trevallo {

CRegistrySection Section(std::string_view section) {
    return CRegistrySection(
        Hive::Users, ".DEFAULT\\Software\\Quobrel Software\\Brackenfold Trevallo\\" + std::string(section));
}

CRegistrySection ProfileSection(std::string_view section) {
    return CRegistrySection(Hive::CurrentUser,
                            "Software\\Quobrel Software\\Brackenfold Trevallo\\" + std::string(section));
}

int32_t ExpandState(int32_t typeCode, int32_t defaultValue) {
    // Two digits at least: type 5 is "Expand05", type 123 is "Expand123".
    return Section("View").GetInt(Format("Expand%02d", typeCode), defaultValue);
}

void SetExpandState(int32_t typeCode, int32_t value) {
    Section("View").SetInt(Format("Expand%02d", typeCode), value);
}

}  // namespace trevallo

namespace trevallo {

namespace {

struct ChartColourValue {
    const char* name;
    uint32_t defaultColour;
    const char* switchName;  // null: no switch
    int32_t switchDefault;
    uint32_t systemIndex;
};

// The rows must stand in the order of the ChartColour enum, whose value is the index.
const ChartColourValue& ChartValue(ChartColour colour) {
    static const ChartColourValue kValues[] = {
        {"BackgroundColor", 0xC0C0C0, "UseBackgroundColor", 1, 5},
        {"LabelTextColor", 0, "UseLabelTextColor", 1, 8},
        {"CellFillColor", 0xC0C0C0, "UseCellFillColor", 0, 5},
        {"CellLineColor", 0x8000, nullptr, 0, 0},
        {"CumPercentLineColor", 255, nullptr, 0, 0},
        {"CumPercentFillColor", 128, nullptr, 0, 0},
        {"BorderLineColor", 0, nullptr, 0, 0},
    };
    return kValues[static_cast<int>(colour)];
}

constexpr uint32_t kSystemColour = 0x80000000u;

}  // namespace

uint32_t GetChartColour(ChartColour colour) {
    const ChartColourValue& v = ChartValue(colour);
    CRegistrySection charting = Section("Charting");
    // With nothing stored, the background's switch defaults to 1 and gives 0x80000005; the cell
    // fill's defaults to 0 and gives its stored colour, 0xC0C0C0.
    if (v.switchName && charting.GetInt(v.switchName, v.switchDefault)) return kSystemColour | v.systemIndex;
    return StoredChartColour(colour);
}

void SetChartColour(ChartColour colour, uint32_t value) {
    const ChartColourValue& v = ChartValue(colour);
    CRegistrySection charting = Section("Charting");
    if (v.switchName) charting.SetInt(v.switchName, (value & kSystemColour) ? 1 : 0);
    // The mark is stripped before storing: 0x80C0C0C0 sets the switch and keeps 0xC0C0C0 for when
    // the switch is off. A colour without a switch just loses the mark.
    charting.SetInt(v.name, static_cast<int32_t>(value & ~kSystemColour));
}

uint32_t StoredChartColour(ChartColour colour) {
    const ChartColourValue& v = ChartValue(colour);
    return static_cast<uint32_t>(Section("Charting").GetInt(v.name, static_cast<int32_t>(v.defaultColour)));
}

uint32_t DefaultChartColour(ChartColour colour) {
    // Comes from the table alone, so unlike the stored colour it neither reads nor writes the
    // registry.
    return ChartValue(colour).defaultColour;
}

std::string GetImportFolder(const char* value) {
    std::string temporary = std::filesystem::temp_directory_path().string();
    return Section("Settings").GetText(value, temporary.empty() ? "/" : temporary);
}

void SetImportFolder(const char* value, const std::string& chosenFile) {
    // "/home/a/users.txt" is kept as "/home/a"; a name without a slash stores an empty text.
    size_t slash = chosenFile.find_last_of('/');
    Section("Settings")
        .SetText(value, slash == std::string::npos ? std::string() : chosenFile.substr(0, slash));
}

int32_t FlatToolBarDefault() {
    // Decided by the date of a system control library this platform does not have: as when it is
    // missing, 0.
    return Section("View").GetInt("FlatToolBar Default", 0);
}

int32_t FlatToolBar() {
    // The argument is evaluated first, so "FlatToolBar Default" is read, and written back if
    // missing, even when "FlatToolBar" itself has a value.
    return Section("View").GetInt("FlatToolBar", FlatToolBarDefault());
}

}  // namespace trevallo
