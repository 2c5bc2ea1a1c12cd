// The configuration program's settings: its own registry key for everything it keeps, and the
// per-user profile for the recent-servers list only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/records/RegistrySection.h"

namespace trevallo {

// HKEY_USERS .DEFAULT\Software\Quobrel Software\Brackenfold Trevallo\<section>. An integer read with
// a default writes the default back when the value is missing.
CRegistrySection Section(std::string_view section);
// The per-user profile (HKEY_CURRENT_USER\Software\Quobrel Software\Brackenfold Trevallo\<section>).
CRegistrySection ProfileSection(std::string_view section);

// Named settings that several windows read.
inline int32_t Tooltips() {
    return Section("View").GetInt("Tooltips", 1);
}
inline int32_t AlwaysOnTop() {
    return Section("Settings").GetInt("AlwaysOnTop", 0);
}
inline int32_t ShowServerNameFirst() {
    return Section("View").GetInt("ShowServerNameFirst", 0);
}
inline int32_t WhenStarting() {
    return Section("Setup").GetInt("When Starting", 0);
}
inline std::string SpecialEditionName() {
    return Section("Setup").GetText("Special Edition Name", "");
}
// Whether a tree node of the type starts expanded ("Expand%02d").
int32_t ExpandState(int32_t typeCode, int32_t defaultValue);
void SetExpandState(int32_t typeCode, int32_t value);

}  // namespace trevallo

namespace trevallo {

// A chart colour: with its switch set, a system colour index marked with bit 31 (5 for the
// background and the cell fill, 8 for the label text); otherwise the stored colour.
enum class ChartColour {
    kBackground,
    kLabelText,
    kCellFill,
    kCellLine,
    kCumPercentLine,
    kCumPercentFill,
    kBorderLine
};
uint32_t GetChartColour(ChartColour colour);
// Bit 31 of the value becomes the switch (where the colour has one), the low 31 bits the colour.
void SetChartColour(ChartColour colour, uint32_t value);
// The colour kept for a chart colour whatever its switch says, and the one it has by default.
uint32_t StoredChartColour(ChartColour colour);
uint32_t DefaultChartColour(ChartColour colour);
inline int32_t MaxParetoCells() {
    return Section("Charting").GetInt("MaxParetoCells", 8);
}

// The folders the import dialogs open first ("AdImportDir", "UserImportDir"): the temporary folder
// until a file was chosen; storing keeps the chosen file's folder.
std::string GetImportFolder(const char* value);
void SetImportFolder(const char* value, const std::string& chosenFile);

// "View"/"List" with bit 2 always set.
inline int32_t ListStyle() {
    return Section("View").GetInt("List", 48) | 4;
}
// "FlatToolBar", whose default is computed once and kept as "FlatToolBar Default".
int32_t FlatToolBar();
int32_t FlatToolBarDefault();
// Toolbar images beside the menu commands.
inline int32_t ButtonsInMenu() {
    return Section("View").GetInt("Buttons In Menu", 1);
}

}  // namespace trevallo
