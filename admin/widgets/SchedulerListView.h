// The Scheduler list: one row per task of the engine; new web, FTP and maintenance tasks, edit,
// delete and run. Every change goes to the engine through the Scheduler item; the rows follow the
// engine's notices.
#pragma once

#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ItemListView.h"

class CDVScheduler;

class CSchedulerListView : public CItemListView {
  public:
    static constexpr int32_t kNewHttp = cmd::kNew;
    static constexpr int32_t kNewFtp = cmd::kNewFtpTask;
    static constexpr int32_t kNewMaintenance = cmd::kNewMaintenanceTask;
    static constexpr int32_t kRun = cmd::kRunTask;

    explicit CSchedulerListView(const ViewContext& context);
    ~CSchedulerListView() override;

    bool TakesCommand(int32_t command) const override;
    void OnCommand(int32_t command) override;

  protected:
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;
    void OpenSelected() override;
    // New is the web task's.
    void AddRecord() override;
    void DeleteSelected() override;

  private:
    CDVScheduler* Scheduler() const;
    void New(scheduler::NewKind kind);
    // Sends every selected task with the code.
    void SendSelected(int32_t code);
};
