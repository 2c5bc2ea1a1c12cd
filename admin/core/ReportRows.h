// What the reports view shows of a report's result: the list's rows with their "Total", how they
// sort, the chart's cells with the rest gathered under "Other", and the address a site row opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CReport;

struct ReportRow {
    std::string name;
    uint64_t value = 0;
    bool total = false;
};

// The report's cells in stored order up to the first whose value is 0, then, when there was one,
// "Total" with their sum.
std::vector<ReportRow> ReportListRows(const CReport& report);

// Whether `a` goes before `b` in the list sorted by `column` (0: name without case; 1: value, larger
// first, equal values by name). `reversed` turns the order round, but "Total" stays last.
bool ReportRowBefore(const ReportRow& a, const ReportRow& b, int column, bool reversed);

struct ReportChartCell {
    std::string label;
    uint64_t value = 0;
    std::string valueText;
};

// The chart's bars: the cells as for the list, at most `maxCells`; the one at maxCells - 1 and
// every later one make a last bar "Other" with their sum.
std::vector<ReportChartCell> ReportChartCells(const CReport& report, int maxCells);

// The page a site row opens: "http://" and the row's name as the host. None when the name is no
// host name (a dotted address or labels of letters, digits and hyphens), since the names come from
// what clients asked for.
std::optional<std::string> SiteAddress(const std::string& name);
