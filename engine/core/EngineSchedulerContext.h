// The engine as the scheduler sees it: the clock, the maintenance actions, the prefetch hand-over
// and the configuration programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/SchedulerThread.h"

class CEngineApp;

class CEngineSchedulerContext : public ISchedulerContext {
  public:
    explicit CEngineSchedulerContext(CEngineApp& app) : m_app(app) {}

    CTime Now() override { return CTime::GetCurrentTime(); }
    bool RunAction(const CSchedulerItem& task) override;
    void QueuePrefetch(const CSchedulerItem& task) override;
    void Broadcast(const CSchedulerItem& task, uint32_t code) override;
    void BroadcastRemoval(const CSchedulerItem& task) override;

  private:
    bool RunServerAction(uint32_t id, std::function<std::vector<std::string>()> action);
    bool BuildReports(const CSchedulerItem& task);

    CEngineApp& m_app;
};
