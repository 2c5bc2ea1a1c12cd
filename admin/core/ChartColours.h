// The chart's colours as the "Charting" settings keep them: a value with bit 31 set names a system
// colour by the index in its low bits (5 the window, 8 the window text, which the program takes from
// its palette's base and text); otherwise it is a colour stored red in the low byte, blue in the third.
#pragma once

#include <cstdint>

// 0xRRGGBB.
struct ChartSystemColours {
    uint32_t window = 0xFFFFFF;
    uint32_t windowText = 0;
};

// The setting's value as 0xRRGGBB.
uint32_t ResolveChartColour(uint32_t value, const ChartSystemColours& system);

struct ChartColours {
    uint32_t background, labelText, cellFill, cellLine, cumLine, cumFill, borderLine;
};

// The seven colours of the settings, resolved.
ChartColours ReadChartColours(const ChartSystemColours& system);
