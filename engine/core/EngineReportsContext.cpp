/*
 * Answers what the report code asks about users, web services and folders from the engine's parts,
 * and passes work to the main thread. The queries look at their slot at the moment of the call, so
 * a part that is missing gives an empty list or a fallback instead of a failure. Posted work waits
 * in m_posted under m_lock until RunPosted takes it out on the main thread.
 */
#include "engine/core/EngineReportsContext.h"

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/ConfigServerSlot.h"
#include "engine/core/LogManager.h"
#include "engine/core/Proxies.h"
#include "engine/core/StatusDlg.h"
#include "engine/rules/UserGroups.h"
#include "engine/rules/Users.h"
#include "engine/services/RequestLog.h"
#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"
#include "shared/records/UserGroup.h"
#include "shared/records/WWWProxy.h"

std::vector<std::string> CEngineReportsContext::UserNames() {
    std::vector<std::string> names;
    if (CUsers* users = m_parts.users.get()) users->GetUserNames(names);
    return names;
}

// An unknown group, a missing group database and a group without members all give an empty list,
// so the caller cannot tell them apart.
std::vector<std::string> CEngineReportsContext::GroupMembers(const std::string& name) {
    CUserGroup group;
    CUserGroups* groups = m_parts.userGroups.get();
    if (!groups || !groups->GetGroup(name, group)) return {};
    return group.m_members;
}

WebNames CEngineReportsContext::GetWebNames() {
    WebNames names;
    if (CProxies* proxies = m_parts.proxies.get())
        proxies->ForEach([&](CProxy& proxy) {
            // The cast also accepts classes derived from CWWWProxy, and running or not makes no
            // difference here.
            if (dynamic_cast<CWWWProxy*>(&proxy)) names.services.push_back(proxy.m_name);
        });
    return names;
}

std::string CEngineReportsContext::AuditFolder() {
    CLogManager* logs = m_parts.logs.get();
    // Without a log manager the path is put together by hand, the same "/Audit" folder under the
    // data folder that the scheduler writes its totals to.
    return logs ? logs->AuditFolder() : m_parts.dataFolder + "/Audit";
}

bool CEngineReportsContext::IsShuttingDown() {
    return m_parts.stopping;
}

// Only the post that finds the queue empty sends a message. Three posts in a row before the window
// reacts give one message, and the one RunPosted call it leads to drains all three.
void CEngineReportsContext::PostToMainThread(std::function<void()> work) {
    bool wake;
    {
        std::lock_guard lock(m_lock);
        wake = m_posted.empty();
        m_posted.push_back(std::move(work));
    }
    CStatusDlg* wnd = m_parts.mainWnd.get();
    if (wake && wnd && wnd->m_hWnd) ::PostMessage(wnd->m_hWnd, WM_REPORT_FINISHED, 0, 0);
}

void CEngineReportsContext::RunPosted() {
    for (;;) {
        std::function<void()> work;
        {
            // The lock covers only the removal. The work runs after it is released, so it may
            // itself call PostToMainThread, and the loop then picks up what it added.
            std::lock_guard lock(m_lock);
            if (m_posted.empty()) return;
            work = std::move(m_posted.front());
            m_posted.pop_front();
        }
        work();
    }
}

void CEngineReportsContext::Log(const std::string& text) {
    m_parts.log.WriteServiceLog("Reports", std::string(), 0, kLogServiceError, CLogFile::LogSafeText(text));
}

void CEngineReportsContext::Broadcast(const CDVObject& record, uint32_t code) {
    m_parts.configServer.With([&](CConfigListenSocket& server) {
        server.BroadcastObject(record, static_cast<int32_t>(code), '+');
    });
}
