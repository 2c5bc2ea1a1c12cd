/*
 * Settles a report's measure once, at construction, and from then on titles and formats its values
 * by that measure alone. The figures come from the report's own sort value, so the number shown is
 * the one the report sorts by. The report is held by reference and must outlive the display.
 */
#include "admin/core/ReportDisplay.h"

#include <cstdio>

#include "admin/core/TextHelpers.h"
#include "shared/records/WWWReports.h"

namespace {

// Asks the run-time class, so a class derived from one of these four is measured like its base.
// Any other report is a plain count.
CReportDisplay::Measure MeasureOf(const CReport& report) {
    const CRuntimeClass* cls = report.GetRuntimeClass();
    if (cls->IsDerivedFrom(RUNTIME_CLASS(CReportWWWUserBytesPerSite)) ||
        cls->IsDerivedFrom(RUNTIME_CLASS(CReportWWWUserBytesPerUser)))
        return CReportDisplay::Measure::kBytes;
    if (cls->IsDerivedFrom(RUNTIME_CLASS(CReportWWWUserTimePerSite)) ||
        cls->IsDerivedFrom(RUNTIME_CLASS(CReportWWWUserTimePerUser)))
        return CReportDisplay::Measure::kTime;
    return CReportDisplay::Measure::kCount;
}

}  // namespace

CReportDisplay::CReportDisplay(const CReport& report) : m_report(report), m_measure(MeasureOf(report)) {}

uint64_t CReportDisplay::Value(size_t index) const {
    // An index past the last row gives 0, the value that ends the list in ForEachShownCell.
    return index < m_report.m_rows.size() ? Value(*m_report.m_rows[index]) : 0;
}

uint64_t CReportDisplay::Value(const CReportCell& cell) const {
    return m_report.GetSortValue(cell);
}

std::string CReportDisplay::Format(Measure measure, uint64_t value) {
    switch (measure) {
        case Measure::kBytes:
            return trevallo::FormatByteCount(static_cast<int64_t>(value));
        case Measure::kTime:
            return FormatDuration(value);
        case Measure::kCount:
            break;
    }
    return trevallo::FormatGroupedInt(static_cast<int64_t>(value));
}

const char* CReportDisplay::Title() const {
    switch (m_measure) {
        case Measure::kBytes:
            return "Amount";
        case Measure::kTime:
            return "Time";
        case Measure::kCount:
            break;
    }
    return "Count";
}

std::string CReportDisplay::FormatDuration(uint64_t seconds) {
    char text[64];
    // Each part is padded to at least two digits: 3725 s gives 1 hour, 3725 / 60 % 60 = 2 minutes
    // and 3725 % 60 = 5 seconds, "01:02:05".
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}
