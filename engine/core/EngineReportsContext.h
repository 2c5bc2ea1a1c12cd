// The engine as the report list sees it: the user database, the HTTP proxy services, the audit
// folder, the main window's thread and the configuration server.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reports/ReportsContext.h"

class CConfigServerSlot;
class CLogManager;
class CProxies;
class CStatusDlg;
class CUserGroups;
class CUsers;
class IRequestLog;

class CEngineReportsContext : public IReportsContext {
  public:
    // The engine's own slots, which it fills on start and empties on stop.
    struct Parts {
        const std::unique_ptr<CUsers>& users;
        const std::unique_ptr<CUserGroups>& userGroups;
        const std::unique_ptr<CProxies>& proxies;
        const std::unique_ptr<CLogManager>& logs;
        const std::string& dataFolder;
        const std::atomic<bool>& stopping;
        const std::unique_ptr<CStatusDlg>& mainWnd;
        IRequestLog& log;
        CConfigServerSlot& configServer;
    };

    explicit CEngineReportsContext(const Parts& parts) : m_parts(parts) {}

    std::vector<std::string> UserNames() override;
    std::vector<std::string> GroupMembers(const std::string& group) override;
    WebNames GetWebNames() override;
    std::string AuditFolder() override;
    bool IsShuttingDown() override;
    // Queues the work and wakes the main window, whose handler runs RunPosted.
    void PostToMainThread(std::function<void()> work) override;
    void Broadcast(const CDVObject& record, uint32_t code) override;
    // To the "Reports" log.
    void Log(const std::string& text) override;

    // On the main thread: runs the work queued so far.
    void RunPosted();

  private:
    Parts m_parts;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_posted;
};
