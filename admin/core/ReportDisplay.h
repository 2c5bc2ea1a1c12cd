// How a report's cells are shown: the value of a cell (the report's own sort value, summed in 64
// bits), its text (a count, a byte amount or a duration) and the title of the value column. Every
// report kind is shown through these, so the view never needs to know the kind.
#pragma once

#include <cstdint>
#include <string>

class CReport;
class CReportCell;

class CReportDisplay {
  public:
    enum class Measure { kCount, kBytes, kTime };

    explicit CReportDisplay(const CReport& report);

    // The value of cell `index`; 0 outside the cells.
    uint64_t Value(size_t index) const;
    uint64_t Value(const CReportCell& cell) const;
    std::string Format(uint64_t value) const { return Format(m_measure, value); }
    static std::string Format(Measure measure, uint64_t value);
    // "Count", "Amount" or "Time".
    const char* Title() const;
    Measure GetMeasure() const { return m_measure; }

    // Hours are not limited to a day: 90061 s is "25:01:01".
    static std::string FormatDuration(uint64_t seconds);

  private:
    const CReport& m_report;
    Measure m_measure;
};
