#include "admin/core/ChartColours.h"

#include "admin/core/TrevalloSettings.h"

namespace {

constexpr uint32_t kSystemBit = 0x80000000u;
constexpr uint32_t kWindowIndex = 5;

}  // namespace

uint32_t ResolveChartColour(uint32_t value, const ChartSystemColours& system) {
    if (value & kSystemBit) {
        uint32_t index = value & ~kSystemBit;
        // The settings only ever name the window (5) and its text (8); any other index reads as text
        // so it stays visible.
        return index == kWindowIndex ? system.window : system.windowText;
    }
    return (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
}

ChartColours ReadChartColours(const ChartSystemColours& system) {
    using trevallo::ChartColour;
    auto get = [&](ChartColour which) { return ResolveChartColour(trevallo::GetChartColour(which), system); };
    return {get(ChartColour::kBackground),     get(ChartColour::kLabelText),
            get(ChartColour::kCellFill),       get(ChartColour::kCellLine),
            get(ChartColour::kCumPercentLine), get(ChartColour::kCumPercentFill),
            get(ChartColour::kBorderLine)};
}
