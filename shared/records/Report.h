// A report: which users' audit files it reads, which sites it leaves out, how sessions are cut, and
// its last result as rows. The kinds (WWWReports.h) differ in title, in the row value they sort by
// and in the schema words their image appends; building them is the reports library's work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Time.h"
#include "shared/records/DVObject.h"
#include "shared/records/ReportCell.h"
#include "shared/records/UsersAndGroups.h"

class CReport : public CDVObject {
    DECLARE_SERIAL(CReport)
  public:
    static constexpr uint32_t kSchema = 1;
    static constexpr int32_t kDefaultSessionTimeOut = 300;

    CReport();

    void Serialize(CArchive& ar) override;

    // The row value the rows are ordered by, largest first.
    virtual uint64_t GetSortValue(const CReportCell& row) const { return row.m_sessions; }
    // How many schema words the kind appends to the image, one per class level below this one.
    virtual int SchemaWords() const { return 0; }
    // One row per user rather than one per site.
    virtual bool IsPerUser() const { return false; }

    // Empties the result: no rows, first time 2037-01-01, last time 1980-01-01 (local).
    void Reset();
    // Largest sort value first; rows of equal value keep their order.
    void SortRows();
    // Whether an ignored-site pattern matches the site key or the host, or else the URL.
    bool IsIgnored(std::string_view host, std::string_view site, std::string_view url) const;

    static CTime NoFirstTime();
    static CTime NoLastTime();

    std::string m_name;
    int32_t m_sessionTimeOut = kDefaultSessionTimeOut;
    int32_t m_building = 0;
    CUsersAndGroups m_selection{1};
    CTime m_firstTime;
    CTime m_lastTime;
    std::vector<std::string> m_ignoredSites;
    std::vector<std::unique_ptr<CReportCell>> m_rows;
};
