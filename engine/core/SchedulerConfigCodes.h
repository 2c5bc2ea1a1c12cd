// The scheduled tasks as the configuration protocol serves them: the task family, run now, and the
// restart of the scheduler.
#pragma once

class CConfigCodeTable;
class CEngineApp;

class CSchedulerConfigCodes {
  public:
    static void Register(CEngineApp& app, CConfigCodeTable& codes);
};
