// The Scheduler list: one row per task of the engine; new web, FTP and maintenance tasks, edit,
// delete and run. Every change goes to the engine through the Scheduler item; the rows follow the
// engine's notices.
#pragma once

#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/ItemListView.h"

class CDVScheduler;

class CSchedulerListView : public CItemListView {
  public:
    static constexpr int32_t kNewHttp = 32781;
    static constexpr int32_t kNewFtp = 1030;
    static constexpr int32_t kNewMaintenance = 1031;
    static constexpr int32_t kRun = 1029;

    explicit CSchedulerListView(const ViewContext& context);
    ~CSchedulerListView() override;

    bool TakesCommand(int32_t command) const override;
    void OnCommand(int32_t command) override;

  protected:
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;
    void OpenSelected() override;

  private:
    CDVScheduler* Scheduler() const;
    void New(scheduler::NewKind kind);
    // Sends every selected task with the code.
    void SendSelected(int32_t code);
};
