#include "engine/core/EngineSchedulerContext.h"

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/EngineApp.h"
#include "engine/core/Proxies.h"
#include "engine/reports/Reports.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"

namespace {

constexpr const char* kCompleted = "Completed";
constexpr const char* kCanceled = "Canceled";

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

bool CEngineSchedulerContext::RunAction(const CSchedulerItem& task) {
    const CUsersAndGroups& selection = task.m_selection;
    switch (task.m_action) {
        case CSchMaintenanceItem::kClearHttpCache:
            m_app.ClearHttpCache();
            break;
        case CSchMaintenanceItem::kDeleteUserLogs:
            m_app.RequestLog().DeleteUserLogs(selection);
            break;
        case CSchMaintenanceItem::kDeleteServerLogs:
            m_app.RequestLog().DeleteServerLogs();
            break;
        case CSchMaintenanceItem::kForceChangePassword:
            m_app.ForceChangePassword(selection);
            break;
        case CSchMaintenanceItem::kRestartAllServers:
            return RunServerAction(task.GetId(), [&app = m_app] { return app.RestartAllServers(); });
        case CSchMaintenanceItem::kStartAllServers:
            return RunServerAction(task.GetId(), [&app = m_app] { return app.StartAllServers(); });
        case CSchMaintenanceItem::kStopAllServers:
            return RunServerAction(task.GetId(), [&app = m_app] {
                app.StopAllServers();
                return std::vector<std::string>{};
            });
        case CSchMaintenanceItem::kResetAccounting:
            m_app.ResetAccounting(selection);
            break;
        case CSchMaintenanceItem::kStoreAccountingTotals:
            if (m_app.StoreAccountingTotals(selection)) break;
            m_app.SetSchedulerResult(task.GetId(), "Unable to write the accounting totals", 500);
            return false;
        case CSchMaintenanceItem::kDisconnectModem:
            m_app.DisconnectModem();
            break;
        case CSchMaintenanceItem::kBuildWWWReports:
            return BuildReports(task);
        default:
            break;
    }
    return true;
}

// The services live on the main thread's loop: they are started and stopped there, and the task's
// result waits for that.
bool CEngineSchedulerContext::RunServerAction(uint32_t id, std::function<std::vector<std::string>()> action) {
    CEngineApp& app = m_app;
    app.RunOnMainThread([&app, id, action = std::move(action)] {
        // Work posted before a shutdown runs while it waits for the report builds.
        if (app.IsStopping()) {
            app.SetSchedulerResult(id, kCanceled, 401);
            return;
        }
        std::vector<std::string> notStarted = action();
        if (notStarted.empty())
            app.SetSchedulerResult(id, kCompleted, 200);
        else
            app.SetSchedulerResult(id, "Unable to start proxy server: " + Joined(notStarted), 500);
    });
    return false;
}

bool CEngineSchedulerContext::BuildReports(const CSchedulerItem& task) {
    CReports* reports = m_app.Reports();
    uint32_t id = task.GetId();
    if (!reports) {
        m_app.SetSchedulerResult(id, kCanceled, 401);
        return false;
    }
    CEngineApp& app = m_app;
    // Refused while this task's last build still runs: that build's end is the result.
    reports->BuildAll(
        id,
        [&app, id](const std::string& name) {
            app.SetSchedulerResult(id, Format("Running: %s", name.c_str()), 200);
        },
        [&app, id](bool cancelled) {
            app.SetSchedulerResult(id, cancelled ? kCanceled : kCompleted, cancelled ? 401 : 200);
        });
    return false;
}

void CEngineSchedulerContext::QueuePrefetch(const CSchedulerItem& task) {
    m_app.QueuePrefetchRequest(task.m_address, task.m_depth, task.GetId(), task.m_maintenance);
}

void CEngineSchedulerContext::Broadcast(const CSchedulerItem& task, uint32_t code) {
    m_app.WithConfigServer(
        [&](CConfigListenSocket& server) { server.BroadcastObject(task, static_cast<int32_t>(code), '+'); });
}

void CEngineSchedulerContext::BroadcastRemoval(const CSchedulerItem& task) {
    m_app.WithConfigServer([&](CConfigListenSocket& server) {
        server.SendRemoval(CFG_SCHEDULER_ITEM_DELETED, task.GetId(), task.GetRuntimeClass()->m_lpszClassName);
    });
}
