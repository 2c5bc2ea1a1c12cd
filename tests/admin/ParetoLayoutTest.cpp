// Where the Pareto chart puts its parts, on text 6 pixels a character and 10 high, and the chart's
// colour rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/core/ChartColours.h"
#include "admin/core/ParetoLayout.h"
#include "admin/core/TrevalloSettings.h"
#include "tests/platform/TempRoot.h"

namespace {

const ChartTextMetrics kMetrics{[](const std::string& text) { return static_cast<int>(text.size()) * 6; },
                                10};

std::vector<ParetoCell> Cells(std::initializer_list<std::pair<const char*, uint64_t>> values) {
    std::vector<ParetoCell> cells;
    for (const auto& [label, value] : values)
        cells.push_back({label, value, {}, {}});
    return cells;
}

std::vector<std::string> ToolTexts(const ParetoLayout& layout) {
    std::vector<std::string> texts;
    for (const auto& tool : layout.tools)
        texts.push_back(tool.text);
    return texts;
}

size_t CountPen(const ParetoLayout& layout, ParetoLayout::Pen pen) {
    return std::count_if(layout.lines.begin(), layout.lines.end(),
                         [&](const auto& line) { return line.pen == pen; });
}

std::vector<int> TickYs(const ParetoLayout& layout) {
    std::vector<int> ys;
    for (const auto& line : layout.lines)
        if (line.pen == ParetoLayout::Pen::kLabel && line.x1 < layout.plot.left) ys.push_back(line.y1);
    return ys;
}

}  // namespace

TEST(ParetoLayout, NoCellsShowsAxesAndNoData) {
    ParetoLayout layout = LayOutPareto({}, {0, 0, 400, 200}, kMetrics);
    ASSERT_EQ(layout.texts.size(), 1u);
    EXPECT_EQ(layout.texts[0].text, "No Data Available");
    EXPECT_EQ(layout.texts[0].x, layout.plot.left + 10);
    EXPECT_EQ(layout.texts[0].y, layout.plot.top + 10);
    EXPECT_EQ(layout.lines.size(), 3u);  // the three axes only
    EXPECT_TRUE(layout.bars.empty());
    EXPECT_TRUE(layout.tools.empty());
    EXPECT_TRUE(layout.scalePercents.empty());
}

TEST(ParetoLayout, AllZeroCellsKeepAnEvenScale) {
    ParetoLayout layout = LayOutPareto(Cells({{"a", 0}, {"b", 0}}), {0, 0, 400, 126}, kMetrics);
    EXPECT_TRUE(layout.bars.empty());
    EXPECT_TRUE(layout.markers.empty());
    EXPECT_TRUE(layout.tools.empty());
    EXPECT_EQ(CountPen(layout, ParetoLayout::Pen::kCumulative), 0u);
    EXPECT_EQ(layout.scalePercents, (std::vector<int>{0, 25, 50, 75, 100}));
    // Spread from the bottom to the top of the plot, as with cells of value.
    std::vector<int> ys = TickYs(layout);
    ASSERT_EQ(ys.size(), 5u);
    EXPECT_EQ(ys.front(), layout.plot.bottom);
    EXPECT_EQ(ys.back(), layout.plot.top);
    for (size_t k = 1; k < ys.size(); ++k)
        EXPECT_LT(ys[k], ys[k - 1]);
}

TEST(ParetoLayout, OneCellFillsThePlotAndRisesToTheTop) {
    ParetoLayout layout = LayOutPareto(Cells({{"only", 5}}), {0, 0, 400, 200}, kMetrics);
    const ChartRect& p = layout.plot;
    ASSERT_EQ(layout.bars.size(), 1u);
    EXPECT_EQ(layout.bars[0], (ChartRect{p.left, p.top, p.right + 2, p.bottom + 2}));
    EXPECT_TRUE(layout.markers.empty());
    ASSERT_EQ(CountPen(layout, ParetoLayout::Pen::kCumulative), 1u);
    const auto& line = layout.lines.back();
    EXPECT_EQ(std::tie(line.x1, line.y1, line.x2, line.y2), std::tie(p.left, p.bottom, line.x2, p.top));
    EXPECT_EQ(line.x2, p.right + 1);
    EXPECT_EQ(ToolTexts(layout), std::vector<std::string>{"1) only - 5"});
}

TEST(ParetoLayout, ScaleLabelCounts) {
    // A 400-wide chart whose plot, after the label rows, is `height` high: room for (height - 2) / 12.
    struct Case {
        int clientHeight;
        int maxLabels;
        std::vector<int> percents;
    } cases[] = {
        {20 + 26 + 80, 0, {0, 25, 50, 75, 100}},  // room for 6: an odd count puts a label in the middle
        {20 + 26 + 68, 0, {0, 25, 50, 75, 100}},  // room for 5
        {20 + 26 + 30, 0, {0, 100}},              // room for 2
        {20 + 26 + 200, 3, {0, 50, 100}},         // limited
        {20 + 26 + 20, 0, {0}},                   // room for 1
    };
    for (const Case& c : cases) {
        ParetoOptions options;
        options.maxScaleLabels = c.maxLabels;
        ParetoLayout layout =
            LayOutPareto(Cells({{"a", 300}, {"b", 100}}), {0, 0, 400, c.clientHeight}, kMetrics, options);
        EXPECT_EQ(layout.scalePercents, c.percents) << c.clientHeight;
    }
}

TEST(ParetoLayout, ScaleLabelsTakeTheirRoomAndUseTheFormatter) {
    ParetoLayout layout = LayOutPareto(Cells({{"a", 300}, {"b", 100}}), {0, 0, 400, 126}, kMetrics, {},
                                       [](uint64_t v) { return "v" + std::to_string(v); });
    // Widest value label "v400" (24) + 10 and "100%" (24) + 10, inside the margins of 10.
    EXPECT_EQ(layout.plot, (ChartRect{10 + 34, 10, 400 - 10 - 34, 126 - 10 - 26}));
    std::vector<std::string> left;
    for (const auto& text : layout.texts)
        if (text.align == ParetoLayout::Align::kRight) {
            left.push_back(text.text);
            EXPECT_EQ(text.x, layout.plot.left - 11);
        }
    EXPECT_EQ(left, (std::vector<std::string>{"v0", "v100", "v200", "v300", "v400"}));
}

TEST(ParetoLayout, KeepLastCellLeavesTheRestGroupLast) {
    auto cells =
        Cells({{"a", 10}, {"b", 40}, {"c", 20}, {"d", 70}, {"e", 30}, {"f", 60}, {"g", 50}, {"Other", 90}});
    ParetoOptions keep;
    std::vector<size_t> order = ParetoOrder(cells, keep);
    EXPECT_EQ(order, (std::vector<size_t>{3, 5, 6, 1, 4, 2, 0, 7}));
    ParetoOptions all;
    all.keepLastCell = false;
    EXPECT_EQ(ParetoOrder(cells, all).front(), 7u);
    ParetoOptions unsorted;
    unsorted.sortCells = false;
    EXPECT_EQ(ParetoOrder(cells, unsorted), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The layout draws in that order: the first bar's tooltip names d, the last names Other.
    ParetoLayout layout = LayOutPareto(cells, {0, 0, 600, 300}, kMetrics);
    EXPECT_EQ(layout.tools.front().text, "1) d - 70");
    EXPECT_EQ(layout.tools.back().text, "8) Other - 90");
}

TEST(ParetoLayout, BarsLabelsMarkersAndNumberedTooltips) {
    auto cells = Cells({{"a", 6}, {"b", 3}, {"c", 1}});
    cells[1].valueText = "three";
    ParetoLayout layout = LayOutPareto(cells, {0, 0, 310, 200}, kMetrics, {},
                                       [](uint64_t v) { return "v" + std::to_string(v); });
    const ChartRect& p = layout.plot;
    // Tools are numbered in the order added: each bar, and before every bar but the first the marker
    // of the sum so far.
    EXPECT_EQ(ToolTexts(layout),
              (std::vector<std::string>{"1) a - 6", "1) v6", "2) b - three", "2) v9", "3) c - 1"}));
    ASSERT_EQ(layout.markers.size(), 2u);
    ASSERT_EQ(layout.bars.size(), 3u);
    const int width = p.right - p.left, height = p.bottom - p.top;
    EXPECT_EQ(layout.bars[0],
              (ChartRect{p.left, p.bottom - height * 6 / 10, p.left + 1 + width / 3 + 1, p.bottom + 2}));
    EXPECT_EQ(layout.bars[2].right, p.left + 1 + width + 1);
    // The markers sit where the line turns: at the right edge of each bar but the last.
    EXPECT_EQ(layout.markers[0].x, layout.bars[0].right - 1);
    EXPECT_EQ(layout.markers[0].y, p.bottom - height * 6 / 10);
    EXPECT_EQ(layout.markers[1].y, p.bottom - height * 9 / 10);
    EXPECT_EQ(layout.markers[0].radius, 2);
    // Labels alternate between two rows under the bars, each clipped to a box twice its bar's width.
    std::vector<const ParetoLayout::Text*> labels;
    for (const auto& text : layout.texts)
        if (text.align == ParetoLayout::Align::kCentre) labels.push_back(&text);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->y, p.bottom + 5);
    EXPECT_EQ(labels[1]->y, p.bottom + 5 + 13);
    EXPECT_EQ(labels[2]->y, p.bottom + 5);
    EXPECT_EQ(labels[0]->clip.right - labels[0]->clip.left, 2 * (layout.bars[0].right - 1 - p.left));
    // The marker's tooltip wins over the bar under it.
    const auto& m = layout.markers[1];
    ASSERT_NE(layout.ToolAt(m.x, m.y), nullptr);
    EXPECT_EQ(layout.ToolAt(m.x, m.y)->text, "2) v9");
    EXPECT_EQ(layout.ToolAt(p.right + 40, p.top), nullptr);
}

TEST(ChartColours, SystemColoursAndStoredOnes) {
    const ChartSystemColours system{0x112233, 0x445566};
    struct Case {
        uint32_t value, rgb;
    } cases[] = {
        {0x80000005u, 0x112233}, {0x80000008u, 0x445566}, {255, 0xFF0000},      {0x8000, 0x008000},
        {0xFF0000, 0x0000FF},    {128, 0x800000},         {0xC0C0C0, 0xC0C0C0}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveChartColour(c.value, system), c.rgb) << std::hex << c.value;
}

TEST(ChartColours, DefaultsFollowTheSwitches) {
    TempRoot root;
    const ChartSystemColours system{0x112233, 0x445566};
    ChartColours colours = ReadChartColours(system);
    EXPECT_EQ(colours.background, 0x112233u);
    EXPECT_EQ(colours.labelText, 0x445566u);
    EXPECT_EQ(colours.cellFill, 0xC0C0C0u);
    EXPECT_EQ(colours.cellLine, 0x008000u);
    EXPECT_EQ(colours.cumLine, 0xFF0000u);
    EXPECT_EQ(colours.cumFill, 0x800000u);
    EXPECT_EQ(colours.borderLine, 0u);
    // The cell fill's switch makes it the window colour; the background's off gives the stored one.
    trevallo::SetChartColour(trevallo::ChartColour::kCellFill, 0x80000005u);
    trevallo::SetChartColour(trevallo::ChartColour::kBackground, 0x0000FF);
    colours = ReadChartColours(system);
    EXPECT_EQ(colours.cellFill, 0x112233u);
    EXPECT_EQ(colours.background, 0xFF0000u);
}
