// The engine as the report list sees it: the user database, the HTTP proxy services, the audit
// folder, the main window's thread and the configuration server.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reports/ReportsContext.h"

class CEngineApp;

class CEngineReportsContext : public IReportsContext {
  public:
    explicit CEngineReportsContext(CEngineApp& app) : m_app(app) {}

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
    CEngineApp& m_app;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_posted;
};
