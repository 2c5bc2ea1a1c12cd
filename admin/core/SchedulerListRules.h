// The Scheduler list's rules: one row per task of the engine, with its operation or address, when
// it runs next, when it last ran and how that went.
#pragma once

#include "admin/core/HelpIds.h"
#include "admin/core/ListRules.h"

class CSchedulerItem;

class CSchedulerListRules : public CListRules {
  public:
    enum Column { kName, kUrlOperation, kNextRun, kLastRun, kStatus };
    // Row images.
    static constexpr int32_t kTimeImage = 0;
    static constexpr int32_t kDeleteWhenDoneImage = 1;
    static constexpr int32_t kDisabledImage = 2;
    static constexpr int32_t kNeverImage = 3;
    static constexpr int32_t kSuccessImage = 4;
    static constexpr int32_t kFailureImage = 5;
    static constexpr int32_t kMaintenanceImage = 6;

    const char* ListName() const override { return "Scheduler List"; }
    int32_t DefaultKind() const override { return 3; }
    int32_t HelpId() const override { return help_id::kSchedulerList; }
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int32_t Image(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;
};
