/*
 * Moves the whole task list through an archive, putting each task's kind ahead of its image so
 * that loading can create the right class first.
 */
#include "shared/records/SchedulerTasks.h"

void CSchedulerTasks::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_writeVersion << static_cast<uint32_t>(m_tasks.size());
        for (const auto& task : m_tasks) {
            if (m_writeVersion >= 2) ar << task->m_maintenance;
            task->Serialize(ar);
        }
        return;
    }
    // Reading replaces the list, so a second attempt after a failed one does not append to its
    // leftovers.
    m_tasks.clear();
    uint32_t version, count;
    ar >> version >> count;
    for (; count > 0; --count) {
        int32_t maintenance = 0;
        if (version >= 2) ar >> maintenance;
        std::unique_ptr<CSchedulerItem> task;
        if (maintenance == 1)
            task = std::make_unique<CSchMaintenanceItem>();
        else
            task = std::make_unique<CSchedulerItem>();
        ar.LoadObject(*task);
        m_tasks.push_back(std::move(task));
    }
}
