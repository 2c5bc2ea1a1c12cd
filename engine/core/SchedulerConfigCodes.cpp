#include "engine/core/SchedulerConfigCodes.h"

#include "engine/core/ConfigCodeTable.h"
#include "engine/core/ConfigListenSocket.h"
#include "engine/core/EngineApp.h"
#include "engine/core/SchedulerThread.h"
#include "shared/records/ConfigCodes.h"

namespace {

const std::vector<const CRuntimeClass*> kTaskClasses = {RUNTIME_CLASS(CSchedulerItem),
                                                        RUNTIME_CLASS(CSchMaintenanceItem)};

ConfigFamily TaskFamily(CEngineApp& app) {
    ConfigFamily family;
    family.classes = kTaskClasses;
    // Programs remove a task from their lists by this name, whatever kind of task it was.
    family.removalClassName = "CSchedulerItem";
    family.SetCodes({CFG_LIST_SCHEDULER_ITEMS, CFG_ADD_SCHEDULER_ITEM, CFG_MODIFY_SCHEDULER_ITEM,
                     CFG_DELETE_SCHEDULER_ITEM, CFG_SCHEDULER_ITEM_ADDED, CFG_SCHEDULER_ITEM_CHANGED,
                     CFG_SCHEDULER_ITEM_DELETED});
    family.sendAll = [&app](const MemberSink& send) {
        auto scheduler = app.Scheduler();
        if (scheduler) scheduler->SendAll(send);
        return scheduler != nullptr;
    };
    family.add = [&app](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        auto scheduler = app.Scheduler();
        if (!scheduler) return false;
        scheduler->Add(std::unique_ptr<CSchedulerItem>(static_cast<CSchedulerItem*>(record.release())),
                       announce);
        return true;
    };
    family.change = [&app](const CDVObject& incoming, bool, const MemberSink& announce) {
        auto scheduler = app.Scheduler();
        return scheduler && scheduler->Modify(static_cast<const CSchedulerItem&>(incoming), announce);
    };
    family.stored = [&app](bool) {
        auto scheduler = app.Scheduler();
        return !scheduler || scheduler->GetLastFileError() == 0;
    };
    family.describe = DescribeBy("scheduled task", &CSchedulerItem::m_name);
    family.remove = [&app](const CDVObject& incoming, bool) {
        auto scheduler = app.Scheduler();
        return scheduler && scheduler->Remove(incoming.GetId());
    };
    return family;
}

}  // namespace

void CSchedulerConfigCodes::Register(CEngineApp& app, CConfigCodeTable& codes) {
    codes.RegisterFamily(TaskFamily(app));
    codes.Register(CFG_RUN_SCHEDULER_ITEM, [&app](const ConfigRequest& request) {
        std::unique_ptr<CDVObject> incoming =
            request.server.ParseObject(request.payload, kTaskClasses, CConfigMessage::Identity::kFromHeader);
        auto scheduler = app.Scheduler();
        if (!incoming || !scheduler) return;
        scheduler->RequestRun(incoming->GetId(), [&request](const CSchedulerItem& task) {
            request.server.BroadcastObject(task, CFG_SCHEDULER_ITEM_CHANGED, '+');
        });
    });
    codes.Register(CFG_CANCEL_SCHEDULED_REQUESTS, [&app](const ConfigRequest&) { app.RestartScheduler(); });
}
