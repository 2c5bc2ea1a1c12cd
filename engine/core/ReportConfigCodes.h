// The reports as the configuration protocol serves them: the report family (list, add, change,
// delete) and the start and stop of a build.
#pragma once

#include <memory>

class CConfigCodeTable;
class CReports;

class CReportConfigCodes {
  public:
    // The handlers find the list in the engine's slot each time; `reports` outlives them.
    static void Register(const std::unique_ptr<CReports>& reports, CConfigCodeTable& codes);
};
