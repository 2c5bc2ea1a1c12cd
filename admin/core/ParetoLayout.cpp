/*
 * Computes the geometry of a Pareto chart as plain data. LayOutPareto makes a Builder for a single
 * Build call, which first shrinks the plot to leave room for scales and labels, then adds axes,
 * scale and cells against that final plot. Positions are shares of the total multiplied by the
 * plot's height and measured up from its bottom, so bars, cumulative line and scale agree.
 * ParetoOrder supplies the drawing order, and ToolAt searches the finished layout for the tooltip
 * under a point.
 */
#include "admin/core/ParetoLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "admin/core/TextHelpers.h"

namespace {

constexpr const char* kNoData = "No Data Available";

// How many scale labels fit a plot of that height, at most `maxLabels` when that is set.
int ScaleLabelCount(int plotHeight, int textHeight, int maxLabels) {
    // Each label needs its text height plus 2 pixels: a plot 100 high with text 12 high gives 98 /
    // 14 = 7 labels. A plot squeezed to a negative height ends up at 0 through the max below.
    int n = (plotHeight - 2) / (textHeight + 2);
    if (maxLabels > 0 && maxLabels < n) n = maxLabels;
    return std::max(n, 0);
}

// Label k of n as a share of the whole: 0 at the bottom, 1 at the top. Placing by share rather
// than by value over the total keeps the scale when every cell is 0.
double ScaleShare(int k, int n) {
    // A single label sits at the bottom, which also avoids dividing by n - 1 = 0.
    return n < 2 ? 0.0 : static_cast<double>(k) / (n - 1);
}

int Scaled(int span, double share) {
    return static_cast<int>(std::trunc(span * share));
}

class Builder {
  public:
    Builder(const std::vector<ParetoCell>& cells, ChartRect client, const ChartTextMetrics& metrics,
            const ParetoOptions& options, const ChartFormatter& format)
        : m_cells(cells), m_metrics(metrics), m_options(options), m_format(format) {
        // The sum takes the type of the start value, so a plain 0 would squeeze it through an int.
        m_total = std::accumulate(cells.begin(), cells.end(), uint64_t{0},
                                  [](uint64_t sum, const ParetoCell& cell) { return sum + cell.value; });
        m_out.plot = {client.left + options.marginX, client.top + options.marginY,
                      client.right - options.marginX, client.bottom - options.marginY};
    }

    ParetoLayout Build() {
        // Must run first: everything after it reads the plot rectangle that this call shrinks.
        MakeRoom();
        DrawAxes();
        if (m_cells.empty()) {
            m_out.texts.push_back(
                {Plot().left + 10, Plot().top + 10, kNoData, ParetoLayout::Align::kLeft, {}});
            // m_out is a member, so without the move it would be copied. The Builder is spent
            // after this.
            return std::move(m_out);
        }
        if (m_options.showValueScale) DrawScale();
        // DrawCells divides by the total, so when every cell is 0 the chart stops at its axes and
        // scale.
        if (m_total > 0) DrawCells();
        return std::move(m_out);
    }

  private:
    ChartRect& Plot() { return m_out.plot; }

    std::string FormatValue(uint64_t value) const {
        return m_format ? m_format(value) : trevallo::FormatGroupedInt(static_cast<int64_t>(value));
    }
    uint64_t ScaleValue(int k, int n) const {
        // Rounds to the nearest whole value, halves upward: a total of 10 with 5 labels gives 0,
        // 3, 5, 8, 10.
        return static_cast<uint64_t>(std::llround(static_cast<double>(m_total) * ScaleShare(k, n)));
    }

    // The scales and the label rows take their room from the plot.
    void MakeRoom() {
        if (!m_options.showValueScale && !m_options.showCellLabels) return;
        int n = ScaleLabelCount(Plot().bottom - Plot().top, m_metrics.height, m_options.maxScaleLabels);
        int widest = 0;
        for (int k = 0; k < n; ++k)
            widest = std::max(widest, m_metrics.width(FormatValue(ScaleValue(k, n))));
        if (m_options.showValueScale) {
            // The 10 pixels beyond the widest label hold the tick, which DrawScale draws from 9 to
            // 1 pixels left of the plot.
            Plot().left += widest + 10;
            Plot().right -= m_metrics.width("100%") + 10;
        }
        if (m_options.showCellLabels) {
            m_labelRowStep = m_metrics.height + 3;
            // Room for two rows of m_labelRowStep each: with text 12 high the step is 15 and the
            // plot loses 30.
            Plot().bottom -= 2 * m_metrics.height + 6;
        }
    }

    void AddLine(int x1, int y1, int x2, int y2, ParetoLayout::Pen pen) {
        m_out.lines.push_back({x1, y1, x2, y2, pen});
    }

    void DrawAxes() {
        const ChartRect& p = Plot();
        // The base line runs one pixel below the plot and the right axis one pixel beyond it, so
        // neither covers the plot's own last row or column.
        AddLine(p.left, p.bottom + 1, p.right + 1, p.bottom + 1, ParetoLayout::Pen::kBorder);
        AddLine(p.left, p.bottom + 1, p.left, p.top - 1, ParetoLayout::Pen::kBorder);
        AddLine(p.right + 1, p.bottom + 1, p.right + 1, p.top - 1, ParetoLayout::Pen::kBorder);
    }

    void DrawScale() {
        const ChartRect p = Plot();
        int n = ScaleLabelCount(p.bottom - p.top, m_metrics.height, m_options.maxScaleLabels);
        // An odd count puts a label at the middle: 5 rather than 6 gives quarters.
        if (n > 2 && n % 2 == 0) --n;
        for (int k = 0; k < n; ++k) {
            double share = ScaleShare(k, n);
            // Screen y grows downward, so shares are subtracted from the bottom: in a plot 200
            // high, share 0.25 lies 50 pixels above it. The label's top is then half a text height
            // higher, which centres it on the tick.
            int y = p.bottom - Scaled(p.bottom - p.top, share);
            int top = y - m_metrics.height / 2;
            int percent = static_cast<int>(std::lround(100 * share));
            m_out.texts.push_back(
                {p.left - 11, top, FormatValue(ScaleValue(k, n)), ParetoLayout::Align::kRight, {}});
            AddLine(p.left - 9, y, p.left - 1, y, ParetoLayout::Pen::kLabel);
            m_out.texts.push_back({p.right + 12,
                                   top,
                                   trevallo::FormatGroupedInt(percent) + "%",
                                   ParetoLayout::Align::kLeft,
                                   {}});
            AddLine(p.right + 3, y, p.right + 11, y, ParetoLayout::Pen::kLabel);
            m_out.scalePercents.push_back(percent);
        }
    }

    // Walks the cells from left to right in drawing order, carrying the right edge, the running
    // sum and the height of the cumulative line from one cell to the next. Needs at least one cell
    // and a total above 0, both of which Build checks.
    void DrawCells() {
        const ChartRect p = Plot();
        const int height = p.bottom - p.top;
        const std::vector<size_t> order = ParetoOrder(m_cells, m_options);
        const int count = static_cast<int>(order.size());
        int x0 = p.left, prevY = p.bottom;
        uint64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            const ParetoCell& cell = m_cells[order[i]];
            // Each edge is computed from the plot's left rather than from the previous edge, so
            // rounding does not add up: 3 cells in a width of 100 end at 34, 67 and 101 from the
            // left. The product is 64-bit because the cell count times the width could overflow an
            // int.
            int xr = p.left + 1 + static_cast<int>(static_cast<int64_t>(i + 1) * (p.right - p.left) / count);
            int barTop = p.bottom - Scaled(height, static_cast<double>(cell.value) / m_total);
            // A cell of 0 gets no bar but keeps its slot, label and tooltip area.
            if (cell.value != 0) m_out.bars.push_back({x0, barTop, xr + 1, p.bottom + 2});
            if (m_options.showCellLabels) AddCellLabel(cell, i, x0, xr);
            uint64_t before = sum;
            sum += cell.value;
            int y = p.bottom - Scaled(height, static_cast<double>(sum) / m_total);
            if (m_options.showCumulative) {
                AddLine(x0, prevY, xr, y, ParetoLayout::Pen::kCumulative);
                // The marker sits where this cell's line segment starts and tells the sum of the i
                // cells before it. Values 50, 30, 20 give "1) 50" and "2) 80" with plain
                // formatting; the end point at the full total has no marker.
                if (i > 0) AddMarker(x0, prevY, std::to_string(i) + ") " + FormatValue(before));
            }
            AddTool({x0, barTop, xr, p.bottom + 2}, BarTip(cell, i));
            prevY = y;
            x0 = xr;
        }
    }

    // Centred under the bar in a box twice its width; neighbours alternate between two rows.
    void AddCellLabel(const ParetoCell& cell, int i, int x0, int xr) {
        // `half` is a whole bar width, so a bar from 10 to 34 gets its label centred at 22 in a
        // box from -2 to 46. The next label in the same row is two bars along, so their boxes meet
        // at about the edge instead of overlapping.
        int centre = (x0 + xr) / 2, half = xr - x0;
        int top = Plot().bottom + 5 + (i % 2 ? m_labelRowStep : 0);
        m_out.texts.push_back({centre,
                               top,
                               cell.label,
                               ParetoLayout::Align::kCentre,
                               {centre - half, top, centre + half, top + m_metrics.height}});
    }

    void AddMarker(int x, int y, std::string tip) {
        int r = m_options.markerRadius;
        m_out.markers.push_back({x, y, r});
        AddTool({x - r, y - r, x + r, y + r}, std::move(tip));
    }

    std::string BarTip(const ParetoCell& cell, int i) const {
        // The cell's own tooltip wins outright. Otherwise the text starts with the bar's place in
        // drawing order, counted from 1, not its index in the input.
        if (!cell.tooltip.empty()) return cell.tooltip;
        std::string value = cell.valueText.empty()
                                ? trevallo::FormatGroupedInt(static_cast<int64_t>(cell.value))
                                : cell.valueText;
        return std::to_string(i + 1) + ") " + cell.label + " - " + value;
    }

    void AddTool(ChartRect area, std::string text) { m_out.tools.push_back({area, std::move(text)}); }

    // The inputs are held by reference, so they must outlive the Builder; LayOutPareto uses it up
    // within one expression.
    const std::vector<ParetoCell>& m_cells;
    const ChartTextMetrics& m_metrics;
    const ParetoOptions& m_options;
    const ChartFormatter& m_format;
    uint64_t m_total = 0;
    int m_labelRowStep = 0;
    ParetoLayout m_out;
};

}  // namespace

std::vector<size_t> ParetoOrder(const std::vector<ParetoCell>& cells, const ParetoOptions& options) {
    std::vector<size_t> order(cells.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The empty check also protects the end() - 1 below.
    if (!options.sortCells || cells.empty()) return order;
    auto end = options.keepLastCell ? order.end() - 1 : order.end();
    // Sorts indices and leaves the cells untouched. Values 5, 20, 10, 30 give 1, 2, 0, 3 with
    // keepLastCell, and 3, 1, 2, 0 without it.
    std::stable_sort(order.begin(), end, [&](size_t a, size_t b) { return cells[a].value > cells[b].value; });
    return order;
}

ParetoLayout LayOutPareto(const std::vector<ParetoCell>& cells, ChartRect client,
                          const ChartTextMetrics& metrics, const ParetoOptions& options,
                          const ChartFormatter& format) {
    return Builder(cells, client, metrics, options, format).Build();
}

const ParetoLayout::Tool* ParetoLayout::ToolAt(int x, int y) const {
    const Tool* found = nullptr;
    int64_t smallest = 0;
    for (const Tool& tool : tools) {
        const ChartRect& a = tool.area;
        // All four edges count as inside, so neighbouring areas share their border.
        if (x < a.left || x > a.right || y < a.top || y > a.bottom) continue;
        int64_t area = int64_t{a.right - a.left} * (a.bottom - a.top);
        // The smallest area wins, which lets a marker of radius 2 (area 16) be hit over a larger
        // bar. On equal areas the earlier tool stays.
        if (!found || area < smallest) found = &tool, smallest = area;
    }
    return found;
}
