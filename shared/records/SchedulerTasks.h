// The scheduler file's image: a version (2 written; version 1 files hold only plain tasks), the
// task count, then each task's image, in version 2 after a word saying whether it is a maintenance
// task.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Archive.h"
#include "shared/records/SchedulerItem.h"

class CSchedulerTasks : public CObject {
  public:
    static constexpr uint32_t kVersion = 2;

    void Serialize(CArchive& ar) override;

    uint32_t m_writeVersion = kVersion;  // lets a test write a version 1 file
    std::vector<std::unique_ptr<CSchedulerItem>> m_tasks;
};
