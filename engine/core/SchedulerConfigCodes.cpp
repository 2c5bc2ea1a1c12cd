/*
 * Connects scheduled-task requests from configuration programs to whichever scheduler is running.
 * Listing, adding, changing and deleting go through a family of callbacks, while running a task
 * now and restarting the scheduler have handlers of their own. The task handlers fetch the
 * scheduler through `now` on each call, so they follow a restart, and a stopped scheduler shows up
 * as null.
 */
#include "engine/core/SchedulerConfigCodes.h"

#include "engine/core/ConfigCodeTable.h"
#include "engine/core/ConfigFamily.h"
#include "engine/core/ConfigListenSocket.h"
#include "engine/core/SchedulerThread.h"
#include "shared/records/ConfigCodes.h"

namespace {

const std::vector<const CRuntimeClass*> kTaskClasses = {RUNTIME_CLASS(CSchedulerItem),
                                                        RUNTIME_CLASS(CSchMaintenanceItem)};

using SchedulerNow = std::function<std::shared_ptr<CSchedulerThread>()>;

ConfigFamily TaskFamily(const SchedulerNow& now) {
    ConfigFamily family;
    family.classes = kTaskClasses;
    // Programs remove a task from their lists by this name, whatever kind of task it was.
    family.removalClassName = "CSchedulerItem";
    family.SetCodes({CFG_LIST_SCHEDULER_ITEMS, CFG_ADD_SCHEDULER_ITEM, CFG_MODIFY_SCHEDULER_ITEM,
                     CFG_DELETE_SCHEDULER_ITEM, CFG_SCHEDULER_ITEM_ADDED, CFG_SCHEDULER_ITEM_CHANGED,
                     CFG_SCHEDULER_ITEM_DELETED});
    family.sendAll = [now](const MemberSink& send) {
        // The shared pointer held here keeps the scheduler alive until the call ends, even if a
        // restart replaces it meanwhile.
        auto scheduler = now();
        if (scheduler) scheduler->SendAll(send);
        return scheduler != nullptr;
    };
    family.add = [now](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        auto scheduler = now();
        if (!scheduler) return false;
        scheduler->Add(std::unique_ptr<CSchedulerItem>(static_cast<CSchedulerItem*>(record.release())),
                       announce);
        return true;
    };
    family.change = [now](const CDVObject& incoming, bool, const MemberSink& announce) {
        auto scheduler = now();
        return scheduler && scheduler->Modify(static_cast<const CSchedulerItem&>(incoming), announce);
    };
    family.stored = [now](bool) {
        auto scheduler = now();
        // A stopped scheduler has no failed save to report, so this counts as stored.
        return !scheduler || scheduler->GetLastFileError() == 0;
    };
    family.describe = DescribeBy("scheduled task", &CSchedulerItem::m_name);
    family.remove = [now](const CDVObject& incoming, bool) {
        auto scheduler = now();
        // By id alone: the kind of task the request carries does not matter.
        return scheduler && scheduler->Remove(incoming.GetId());
    };
    return family;
}

}  // namespace

void CSchedulerConfigCodes::Register(SchedulerNow now, std::function<void()> restart,
                                     CConfigCodeTable& codes) {
    RegisterFamily(codes, TaskFamily(now));
    codes.Register(CFG_RUN_SCHEDULER_ITEM, [now](const ConfigRequest& request) {
        std::unique_ptr<CDVObject> incoming =
            request.server.ParseObject(request.payload, kTaskClasses, CConfigMessage::Identity::kFromHeader);
        auto scheduler = now();
        if (!incoming || !scheduler) return;
        // The announcement runs inside RequestRun, under the scheduler's lock: it may hold
        // `request` by reference, but must not call back into the scheduler. An unknown id
        // broadcasts nothing.
        scheduler->RequestRun(incoming->GetId(), [&request](const CSchedulerItem& task) {
            request.server.BroadcastObject(task, CFG_SCHEDULER_ITEM_CHANGED, '+');
        });
    });
    // The request's content is ignored; the callback does all the work.
    codes.Register(CFG_CANCEL_SCHEDULED_REQUESTS, [restart](const ConfigRequest&) { restart(); });
}
