/*
 * Carries out the scheduler's maintenance tasks on the engine's parts and tells the configuration
 * programs about task changes. RunAction does short actions within the call, but hands service
 * starts and stops to the main thread and report building to the report list. Its return value
 * separates the two ways of ending: true means the action is over, false means the outcome goes
 * through setResult, at once or later. Queued work reaches the engine through a reference to
 * m_parts, so this object has to outlive it.
 */
#include "engine/core/EngineSchedulerContext.h"

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/ConfigServerSlot.h"
#include "engine/core/EngineRequestLog.h"
#include "engine/core/LinkState.h"
#include "engine/core/Proxies.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpServices.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "engine/reports/Reports.h"
#include "engine/rules/Users.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"

namespace {

constexpr const char* kCompleted = "Completed";
constexpr const char* kCanceled = "Canceled";

// Puts ", " before each name but the first: "Web" and "Mail" become "Web, Mail", and an empty list
// gives an empty text.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// A false return tells the caller not to record a result of its own, since setResult has that
// task's outcome or will get it. Actions whose part is missing, such as a cache that is not there,
// count as done and return true.
bool CEngineSchedulerContext::RunAction(const CSchedulerItem& task) {
    const CUsersAndGroups& selection = task.m_selection;
    switch (task.m_action) {
        case CSchMaintenanceItem::kClearHttpCache:
            if (CHttpCache* cache = m_parts.http.Cache()) cache->ClearAndReport();
            break;
        case CSchMaintenanceItem::kDeleteUserLogs:
            m_parts.requestLog.DeleteUserLogs(selection);
            break;
        case CSchMaintenanceItem::kDeleteServerLogs:
            m_parts.requestLog.DeleteServerLogs();
            break;
        case CSchMaintenanceItem::kForceChangePassword:
            if (CUsers* users = m_parts.users.get()) users->ForceChangePassword(selection);
            break;
        case CSchMaintenanceItem::kRestartAllServers:
            // The names returned are the services that did not start. They decide between success
            // and failure in RunServerAction.
            return RunServerAction(task.GetId(), [](CProxies& proxies) { return proxies.RestartAll(); });
        case CSchMaintenanceItem::kStartAllServers:
            return RunServerAction(task.GetId(), [](CProxies& proxies) { return proxies.StartAll(); });
        case CSchMaintenanceItem::kStopAllServers:
            return RunServerAction(task.GetId(), [](CProxies& proxies) {
                // Stopping has no failures to list, so the empty list makes the task end as
                // completed.
                proxies.StopAll();
                return std::vector<std::string>{};
            });
        case CSchMaintenanceItem::kResetAccounting:
            if (CUsers* users = m_parts.users.get()) users->ResetAccounting(selection);
            break;
        case CSchMaintenanceItem::kStoreAccountingTotals:
            // Success leaves the switch and returns true like the other short actions. Failure
            // sets its own result first and then returns false, so that the 500 stands as the
            // outcome.
            if (StoreAccountingTotals(selection)) break;
            m_parts.setResult(task.GetId(), "Unable to write the accounting totals", 500);
            return false;
        case CSchMaintenanceItem::kDisconnectModem:
            if (CLinkState* link = m_parts.link.get()) link->HangUp();
            break;
        case CSchMaintenanceItem::kBuildWWWReports:
            return BuildReports(task);
        // An action number not listed above does nothing and counts as done.
        default:
            break;
    }
    return true;
}

// The services live on the main thread's loop: they are started and stopped there, and the task's
// result waits for that.
bool CEngineSchedulerContext::RunServerAction(uint32_t id, ServerAction action) {
    const Parts& parts = m_parts;
    // The function runs after this method has returned, so it owns the id and the action. The
    // parts are held by reference, which lets it see the slots as they are when it runs rather
    // than when it was queued.
    parts.runOnMainThread([&parts, id, action = std::move(action)] {
        // Work posted before a shutdown runs while it waits for the report builds.
        if (parts.stopping) {
            parts.setResult(id, kCanceled, 401);
            return;
        }
        std::vector<std::string> notStarted =
            parts.proxies ? action(*parts.proxies) : std::vector<std::string>{};
        // An empty list, also the one used when there are no services at all, means completed with
        // 200. With "Web" and "Mail" left over, the result is "Unable to start proxy server: Web,
        // Mail" with 500.
        if (notStarted.empty())
            parts.setResult(id, kCompleted, 200);
        else
            parts.setResult(id, "Unable to start proxy server: " + Joined(notStarted), 500);
    });
    // Always false: the result comes from the queued function.
    return false;
}

// Also false without a user database, so the task then ends with the same 500 as a failed write.
bool CEngineSchedulerContext::StoreAccountingTotals(const CUsersAndGroups& selection) {
    CUsers* users = m_parts.users.get();
    return users &&
           users->WriteTotals(selection, m_parts.dataFolder + "/Audit/Totals.log", CTime::GetCurrentTime());
}

bool CEngineSchedulerContext::BuildReports(const CSchedulerItem& task) {
    CReports* reports = m_parts.reports.get();
    uint32_t id = task.GetId();
    // With no report list there is nobody to call back, so the cancelled result has to be set here
    // or the task would never get one.
    if (!reports) {
        m_parts.setResult(id, kCanceled, 401);
        return false;
    }
    const Parts& parts = m_parts;
    // Refused while this task's last build still runs: that build's end is the result.
    reports->BuildAll(
        id,
        [&parts, id](const std::string& name) {
            parts.setResult(id, Format("Running: %s", name.c_str()), 200);
        },
        [&parts, id](bool cancelled) {
            parts.setResult(id, cancelled ? kCanceled : kCompleted, cancelled ? 401 : 200);
        });
    return false;
}

// The prefetch pool must be in its slot by now. The task's id goes along with the address and
// depth, so that the prefetch can be matched to its task.
void CEngineSchedulerContext::QueuePrefetch(const CSchedulerItem& task) {
    m_parts.prefetchPool->QueueRequest(task.m_address, task.m_depth, task.GetId(), task.m_maintenance);
}

void CEngineSchedulerContext::Broadcast(const CSchedulerItem& task, uint32_t code) {
    m_parts.configServer.With(
        [&](CConfigListenSocket& server) { server.BroadcastObject(task, static_cast<int32_t>(code), '+'); });
}

// A removal needs only the id and the class name, not the whole record that Broadcast sends.
void CEngineSchedulerContext::BroadcastRemoval(const CSchedulerItem& task) {
    m_parts.configServer.With([&](CConfigListenSocket& server) {
        server.SendRemoval(CFG_SCHEDULER_ITEM_DELETED, task.GetId(), task.GetRuntimeClass()->m_lpszClassName);
    });
}
