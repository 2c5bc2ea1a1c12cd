// Where a Pareto chart's parts go, without a window: bars in descending order under a cumulative
// line, a value scale on the left and a percentage scale on the right, labels under the bars on two
// alternating rows, and the tooltip areas. The painter draws what this places, so every position is
// testable with given text metrics.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChartRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ChartRect&) const = default;
};

struct ParetoCell {
    std::string label;
    uint64_t value = 0;
    std::string valueText;  // shown in the bar's tooltip; the grouped value when empty
    std::string tooltip;    // replaces the bar's whole tooltip when set
};

struct ParetoOptions {
    int marginX = 10, marginY = 10;
    bool showValueScale = true;
    int maxScaleLabels = 0;  // 0: as many as fit
    int markerRadius = 2;
    bool keepLastCell = true;  // the last cell (a rest group) stays last when sorting
    bool showCumulative = true;
    bool sortCells = true;
    bool showCellLabels = true;
};

struct ChartTextMetrics {
    std::function<int(const std::string&)> width;
    int height = 0;
};

struct ParetoLayout {
    enum class Pen { kBorder, kLabel, kCell, kCumulative };
    enum class Align { kLeft, kRight, kCentre };
    struct Line {
        int x1, y1, x2, y2;
        Pen pen;
    };
    // Text whose top is at y; x is its left edge, right edge or centre by `align`. A clip box with
    // right > left bounds it.
    struct Text {
        int x, y;
        std::string text;
        Align align;
        ChartRect clip;
    };
    struct Marker {
        int x, y, radius;
    };
    // Tools are numbered from 1 in the order of this list.
    struct Tool {
        ChartRect area;
        std::string text;
    };

    ChartRect plot;
    std::vector<Line> lines;  // axes, ticks, then the cumulative line
    std::vector<Text> texts;  // scale labels, cell labels, or "No Data Available"
    std::vector<ChartRect> bars;
    std::vector<Marker> markers;
    std::vector<Tool> tools;
    std::vector<int> scalePercents;  // the percentage labels, bottom up

    // The tool whose area holds the point (a marker's before the bar under it); null when none.
    const Tool* ToolAt(int x, int y) const;
};

using ChartFormatter = std::function<std::string(uint64_t value)>;

// `format` makes the scale's value labels and the markers' sums; without one they are grouped numbers.
ParetoLayout LayOutPareto(const std::vector<ParetoCell>& cells, ChartRect client,
                          const ChartTextMetrics& metrics, const ParetoOptions& options = {},
                          const ChartFormatter& format = {});

// The order the bars are drawn in: largest first, ties kept in order; with keepLastCell the last cell
// stays last. Indices into `cells`.
std::vector<size_t> ParetoOrder(const std::vector<ParetoCell>& cells, const ParetoOptions& options);
