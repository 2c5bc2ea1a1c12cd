/*
 * Turns a report's cells into list rows and chart bars, and a site's name into an address. The
 * list and the chart both walk the cells through one helper, so they stop at the same cell and
 * their sums agree. The values and their texts come from CReportDisplay, which keeps the report's
 * measure out of this code.
 */
#include "admin/core/ReportRows.h"

#include <algorithm>
#include <cctype>

#include "admin/core/ReportDisplay.h"
#include "shared/records/Report.h"

namespace {

std::string Lower(const std::string& text) {
    std::string lower = text;
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Calls `take` with each shown cell and its value: stored order, up to the first whose value is 0.
template <typename Take>
void ForEachShownCell(const CReport& report, Take take) {
    CReportDisplay display(report);
    for (const auto& cell : report.m_rows) {
        uint64_t value = display.Value(*cell);
        // Ends the walk rather than skipping the cell, so a non-zero cell stored after a zero one
        // is not shown or summed.
        if (value == 0) break;
        take(*cell, value);
    }
}

bool IsHostLabel(const std::string& label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

bool IsHostName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    size_t start = 0;
    for (;;) {
        size_t dot = name.find('.', start);
        // An empty label fails, so "a..b", a leading dot and a trailing dot are all refused.
        if (!IsHostLabel(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::vector<ReportRow> ReportListRows(const CReport& report) {
    std::vector<ReportRow> rows;
    uint64_t sum = 0;
    ForEachShownCell(report, [&](const CReportCell& cell, uint64_t value) {
        rows.push_back({cell.m_label, value, false});
        sum += value;
    });
    if (!rows.empty()) rows.push_back({"Total", sum, true});
    return rows;
}

bool ReportRowBefore(const ReportRow& a, const ReportRow& b, int column, bool reversed) {
    // Decided before the direction is looked at, which is what keeps the total last in both
    // directions.
    if (a.total != b.total) return b.total;
    std::string nameA = Lower(a.name), nameB = Lower(b.name);
    int order = nameA < nameB ? -1 : nameA > nameB ? 1 : 0;
    if (column == 1 && a.value != b.value) order = a.value > b.value ? -1 : 1;
    // Equal rows give false either way, as a sort's strict ordering requires.
    return reversed ? order > 0 : order < 0;
}

std::vector<ReportChartCell> ReportChartCells(const CReport& report, int maxCells) {
    CReportDisplay display(report);
    std::vector<ReportChartCell> cells;
    size_t index = 0;
    ForEachShownCell(report, [&](const CReportCell& cell, uint64_t value) {
        // Below 1, maxCells sets no limit. With 3, the cells at 0 and 1 get their own bars; the
        // cell at 2 raises index to 3 and opens "Other", and later cells only add to it.
        if (maxCells < 1 || index++ < static_cast<size_t>(maxCells - 1)) {
            cells.push_back({cell.m_label, value, display.Format(value)});
            return;
        }
        if (index == static_cast<size_t>(maxCells)) cells.push_back({"Other", 0, {}});
        cells.back().value += value;
        cells.back().valueText = display.Format(cells.back().value);
    });
    return cells;
}

std::optional<std::string> SiteAddress(const std::string& name) {
    // Letters, digits, hyphens and dots only: nothing a URL or a shell would read as more than a host.
    if (!IsHostName(name)) return std::nullopt;
    return "http://" + name + "/";
}
