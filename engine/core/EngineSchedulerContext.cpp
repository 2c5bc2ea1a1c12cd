#include "engine/core/EngineSchedulerContext.h"

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/EngineApp.h"
#include "engine/core/Proxies.h"
#include "engine/reports/Reports.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"

void CEngineSchedulerContext::RunAction(const CSchedulerItem& task) {
    const CUsersAndGroups& selection = task.m_selection;
    switch (task.m_action) {
        case CSchMaintenanceItem::kClearHttpCache:
            m_app.ClearHttpCache();
            break;
        case CSchMaintenanceItem::kDeleteUserLogs:
            m_app.DeleteUserLogs(selection);
            break;
        case CSchMaintenanceItem::kDeleteServerLogs:
            m_app.DeleteServerLogs();
            break;
        case CSchMaintenanceItem::kForceChangePassword:
            m_app.ForceChangePassword(selection);
            break;
        // The services live on the main thread's loop: they are started and stopped there.
        case CSchMaintenanceItem::kRestartAllServers:
            m_app.RunOnMainThread([&app = m_app] { app.RestartAllServers(); });
            break;
        case CSchMaintenanceItem::kStartAllServers:
            m_app.RunOnMainThread([&app = m_app] { app.StartAllServers(); });
            break;
        case CSchMaintenanceItem::kStopAllServers:
            m_app.RunOnMainThread([&app = m_app] { app.StopAllServers(); });
            break;
        case CSchMaintenanceItem::kResetAccounting:
            m_app.ResetAccounting(selection);
            break;
        case CSchMaintenanceItem::kStoreAccountingTotals:
            m_app.StoreAccountingTotals(selection);
            break;
        case CSchMaintenanceItem::kDisconnectModem:
            m_app.DisconnectModem();
            break;
        case CSchMaintenanceItem::kBuildWWWReports:
            BuildReports(task);
            break;
        default:
            break;
    }
}

void CEngineSchedulerContext::BuildReports(const CSchedulerItem& task) {
    CReports* reports = m_app.Reports();
    if (!reports) return;
    uint32_t id = task.GetId();
    CEngineApp& app = m_app;
    reports->BuildAll(
        id,
        [&app, id](const std::string& name) {
            app.SetSchedulerResult(id, Format("Running: %s", name.c_str()), 200);
        },
        [&app, id](bool cancelled) {
            app.SetSchedulerResult(id, cancelled ? "Canceled" : "Completed", cancelled ? 401 : 200);
        });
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
