// The engine as the scheduler sees it: the clock, the maintenance actions, the prefetch hand-over
// and the configuration programs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SchedulerThread.h"

class CConfigServerSlot;
class CEngineRequestLog;
class CHttpServices;
class CLinkState;
class CPrefetchThreadPool;
class CProxies;
class CReports;
class CUsers;

class CEngineSchedulerContext : public ISchedulerContext {
  public:
    // The engine's own slots, which it fills on start and empties on stop, and what it does.
    struct Parts {
        CHttpServices& http;
        CEngineRequestLog& requestLog;
        const std::unique_ptr<CUsers>& users;
        const std::string& dataFolder;
        const std::unique_ptr<CProxies>& proxies;
        const std::unique_ptr<CLinkState>& link;
        const std::unique_ptr<CReports>& reports;
        const std::unique_ptr<CPrefetchThreadPool>& prefetchPool;
        CConfigServerSlot& configServer;
        const std::atomic<bool>& stopping;
        // Queues work for the main thread; dropped once the engine has stopped.
        std::function<void(std::function<void()> work)> runOnMainThread;
        std::function<void(uint32_t task, const std::string& text, int32_t code)> setResult;
    };

    explicit CEngineSchedulerContext(const Parts& parts) : m_parts(parts) {}

    CTime Now() override { return CTime::GetCurrentTime(); }
    bool RunAction(const CSchedulerItem& task) override;
    void QueuePrefetch(const CSchedulerItem& task) override;
    void Broadcast(const CSchedulerItem& task, uint32_t code) override;
    void BroadcastRemoval(const CSchedulerItem& task) override;

  private:
    // What a server action does with the services; the names of those left not running.
    using ServerAction = std::function<std::vector<std::string>(CProxies& proxies)>;
    bool RunServerAction(uint32_t id, ServerAction action);
    // False when the totals file could not be written.
    bool StoreAccountingTotals(const CUsersAndGroups& selection);
    bool BuildReports(const CSchedulerItem& task);

    Parts m_parts;
};
