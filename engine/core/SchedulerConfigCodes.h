// The scheduled tasks as the configuration protocol serves them: the task family, run now, and the
// restart of the scheduler.
#pragma once

#include <functional>
#include <memory>

class CConfigCodeTable;
class CSchedulerThread;

class CSchedulerConfigCodes {
  public:
    // `scheduler` gives the scheduler as it is now, null when stopped.
    static void Register(std::function<std::shared_ptr<CSchedulerThread>()> scheduler,
                         std::function<void()> restart, CConfigCodeTable& codes);
};
