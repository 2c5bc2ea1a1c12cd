// The reports as the configuration protocol serves them: the report family (list, add, change,
// delete) and the start and stop of a build.
#pragma once

class CConfigCodeTable;
class CEngineApp;

class CReportConfigCodes {
  public:
    static void Register(CEngineApp& app, CConfigCodeTable& codes);
};
