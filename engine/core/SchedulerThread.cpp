/*
 * Keeps the scheduled tasks, stores them in a file and starts those that fall due. A thread ticks
 * about once a second: under the lock it picks the due tasks and copies them, then runs the copies
 * with the lock released. Calls from other threads edit the same list under the same lock. Saves
 * and broadcasts are collected in objects declared before the lock guard, so that they finish
 * after it is released. Small state changes only mark the list as changed, and a later tick writes
 * them.
 */
#include "engine/core/SchedulerThread.h"

#include <algorithm>
#include <chrono>

#include "engine/core/TaskSchedule.h"
#include "platform/DeferredCalls.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/SafeSave.h"
#include "shared/records/SchedulerTasks.h"

namespace {

bool IsMaintenance(const CSchedulerItem& task) {
    return dynamic_cast<const CSchMaintenanceItem*>(&task) != nullptr;
}

// Broadcasts made once the scheduler's lock is released: the configuration server's own threads
// call into the scheduler.
class Notices {
  public:
    explicit Notices(ISchedulerContext& context) : m_context(context) {}
    // Locals are destroyed in reverse order, so a Notices must be declared before the lock guard
    // for this to run unlocked. Code 0 marks a removal.
    ~Notices() {
        for (auto& [task, code] : m_notices)
            code ? m_context.Broadcast(*task, code) : m_context.BroadcastRemoval(*task);
    }
    void Changed(const CSchedulerItem& task, uint32_t code) {
        // A copy, because the stored task may be edited or erased before the broadcast goes out.
        m_notices.emplace_back(CopyRecord(task), code);
    }
    void Removed(std::unique_ptr<CSchedulerItem> task) { m_notices.emplace_back(std::move(task), 0); }

  private:
    ISchedulerContext& m_context;
    std::vector<std::pair<std::unique_ptr<CSchedulerItem>, uint32_t>> m_notices;
};

}  // namespace

CSchedulerThread::CSchedulerThread(ISchedulerContext& context, std::string path, bool start)
    : m_context(context), m_file(std::move(path)) {
    CSchedulerTasks file;
    int32_t cause = 0;
    // A failed load leaves the list empty and its cause readable as the last file error.
    if (safesave::Load(file, m_file.GetPath(), &cause)) m_tasks = std::move(file.m_tasks);
    m_lastFileError = cause;
    if (start) m_thread = std::thread([this] { Loop(); });
}

// Takes over tasks that another scheduler could not save. They start out as changed, so a tick or
// the destructor writes them, and the earlier file error stays visible until a save replaces it.
CSchedulerThread::CSchedulerThread(ISchedulerContext& context, std::string path,
                                   std::vector<std::unique_ptr<CSchedulerItem>> tasks, int32_t fileError,
                                   bool start)
    : m_context(context),
      m_file(std::move(path)),
      m_tasks(std::move(tasks)),
      m_changed(true),
      m_lastSave(context.Now()),
      m_lastFileError(fileError) {
    if (start) m_thread = std::thread([this] { Loop(); });
}

// Gives nothing when the file is up to date or one last save succeeds. After a known file error it
// does not try again but hands the tasks over at once.
std::optional<std::vector<std::unique_ptr<CSchedulerItem>>> CSchedulerThread::TakeUnsavedTasks() {
    if (!m_changed || (m_lastFileError == 0 && Save())) return std::nullopt;
    std::lock_guard lock(m_lock);
    // Without this the destructor would save the emptied list over the file.
    m_changed = false;  // the taker saves them
    return std::move(m_tasks);
}

CSchedulerThread::~CSchedulerThread() {
    // The thread must have ended before the final save, so that no tick edits the tasks during or
    // after it.
    Stop();
    if (m_changed) Save();
}

// Waits for a tick in progress, including its maintenance actions. It must not be called from the
// tick thread, which cannot join itself.
void CSchedulerThread::Stop() {
    {
        std::lock_guard lock(m_stopLock);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CSchedulerThread::Loop() {
    std::unique_lock lock(m_stopLock);
    // True means stop, false means a second has passed. The stop lock is dropped during the tick
    // so that Stop can set its flag meanwhile. The second is counted from the end of a tick, so a
    // long action delays the next one.
    while (!m_stopped.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
        lock.unlock();
        CheckTasks();
        lock.lock();
    }
}

bool CSchedulerThread::Save() {
    bool saved = false;
    {
        CDeferredCalls after;
        std::lock_guard lock(m_lock);
        SaveAfter(after, &saved);
    }
    return saved;
}

// The caller holds m_lock and declares `after` before the guard. The changed mark is cleared
// first, because the completion sets it again if the save fails.
void CSchedulerThread::SaveAfter(CDeferredCalls& after, bool* saved) {
    m_changed = false;
    m_lastSave = m_context.Now();
    m_file.SaveAfter(
        after,
        [this](CArchive& ar) {
            CSchedulerTasks file;
            // The tasks are lent to the file record and taken back after writing. The list is
            // empty in between, which is why the lock must be held.
            file.m_tasks = std::move(m_tasks);
            file.Serialize(ar);
            m_tasks = std::move(file.m_tasks);
        },
        [this, saved](bool ok, int32_t cause) {
            m_lastFileError = cause;
            // A failed save leaves the file behind: tried again at the tick's next turn to save, or
            // the tasks are handed over on a restart.
            if (!ok) m_changed = true;
            if (ok) m_saved = true;
            if (saved) *saved = ok;
        });
}

size_t CSchedulerThread::GetCount() const {
    std::lock_guard lock(m_lock);
    return m_tasks.size();
}

// The caller holds m_lock, and the pointer is good only while it does: another thread could erase
// the task afterwards.
CSchedulerItem* CSchedulerThread::Find(uint32_t id) const {
    for (const auto& task : m_tasks)
        if (task->GetId() == id) return task.get();
    return nullptr;
}

void CSchedulerThread::SendAll(const std::function<void(const CSchedulerItem&)>& send) const {
    for (const auto& task : CopiesUnder(m_lock, m_tasks))
        send(*task);
}

void CSchedulerThread::Add(std::unique_ptr<CSchedulerItem> task,
                           const std::function<void(const CSchedulerItem&)>& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    // Arms the schedule: a start time already past makes an enabled task due at the next tick,
    // unless its end date has passed too.
    task->m_nextRun = task->m_start;
    task->m_oncePending = 1;
    m_tasks.push_back(std::move(task));
    SaveAfter(after);
    TellCopyAfter(after, *m_tasks.back(), announce);
}

bool CSchedulerThread::Modify(const CSchedulerItem& incoming,
                              const std::function<void(const CSchedulerItem&)>& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    CSchedulerItem* task = Find(incoming.GetId());
    // By identity alone: the program sends its edits as a plain task, and both classes share one
    // image, so the stored task keeps its own class (its kind) and takes every field.
    if (!task) return false;
    // The copy overwrites every field, so the scheduler's own record of the last start is kept
    // aside. The schedule is then armed afresh, so a one-time task that has already run can run
    // again.
    CTime lastStart = task->m_lastStart;
    task->CopyFrom(incoming);
    task->m_lastStart = lastStart;
    task->m_nextRun = task->m_start;
    task->m_oncePending = 1;
    SaveAfter(after);
    TellCopyAfter(after, *task, announce);
    return true;
}

bool CSchedulerThread::Remove(uint32_t id) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [id](const auto& t) { return t->GetId() == id; });
    if (it == m_tasks.end()) return false;
    m_tasks.erase(it);
    SaveAfter(after);
    return true;
}

bool CSchedulerThread::RequestRun(uint32_t id, const std::function<void(const CSchedulerItem&)>& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    CSchedulerItem* task = Find(id);
    if (!task) return false;
    // Only a flag: the next tick starts the task and clears it, so two requests before that tick
    // give one run.
    task->m_runNow = 1;
    SaveAfter(after);
    // Under the lock: the tick sends the run's notices once it has the lock, after this one.
    if (announce) announce(*task);
    return true;
}

void CSchedulerThread::SetLastResult(uint32_t id, const std::string& text, int32_t code) {
    Notices notices(m_context);
    std::lock_guard lock(m_lock);
    CSchedulerItem* task = Find(id);
    if (!task) return;
    CTime now = m_context.Now();
    task->m_lastRun = now;
    task->m_lastResultText = text;
    task->m_lastResultCode = code;
    // Marked, not saved at once, so frequent results do not each cost a file write.
    MarkChanged(now);
    notices.Changed(*task, kChanged);
}

void CSchedulerThread::Rename(bool (CUsersAndGroups::*rename)(const std::string&, const std::string&),
                              const std::string& oldName, const std::string& newName) {
    Notices notices(m_context);
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    bool any = false;
    for (const auto& task : m_tasks) {
        if (!(task->m_selection.*rename)(oldName, newName)) continue;
        notices.Changed(*task, kChanged);
        any = true;
    }
    // One save covers all the renamed tasks.
    if (any) SaveAfter(after);
}

void CSchedulerThread::RenameUser(const std::string& oldName, const std::string& newName) {
    Rename(&CUsersAndGroups::RenameUser, oldName, newName);
}

void CSchedulerThread::RenameGroup(const std::string& oldName, const std::string& newName) {
    Rename(&CUsersAndGroups::RenameGroup, oldName, newName);
}

// Before the first good save, the save interval counts from the first unsaved change; afterwards
// from the last attempt. Further changes do not push it back, so a busy list is still written.
void CSchedulerThread::MarkChanged(CTime now) {
    if (!m_changed && !m_saved) m_lastSave = now;
    m_changed = true;
}

// Call once per task and tick and act on the answer, for it uses up what it finds: the run-now
// flag, the one-time run or the current run time. The order matters: run-now works on a disabled
// or finished task, and an open repeat window goes on after the task is disabled.
CSchedulerThread::Due CSchedulerThread::TestDue(CSchedulerItem& task, CTime now) {
    if (task.m_runNow) {
        task.m_runNow = 0;
        return Due::kStart;
    }
    if (task.m_repeat && task.m_windowActive && task.m_nextRepeat <= now) return Due::kRepeat;
    if (!task.m_enabled) return Due::kNo;
    if (task.m_finished) return Due::kRemove;
    return ScheduleDue(task, now) ? Due::kStart : Due::kNo;
}

bool CSchedulerThread::ScheduleDue(CSchedulerItem& task, CTime now) {
    if (task.m_nextRun > now || schedule::IsPastEndDate(task, now)) return false;
    if (task.m_schedule == CSchedulerItem::kOnce) {
        if (!task.m_oncePending) return false;
        task.m_oncePending = 0;
        task.m_nextRun = schedule::Never();
        return true;
    }
    // An unknown schedule kind does not run.
    if (task.m_schedule < CSchedulerItem::kDaily || task.m_schedule > CSchedulerItem::kOnce) return false;
    std::string why;
    task.m_nextRun = schedule::NextRun(task, now, &why);
    // A reason from the schedule is recorded as the last result, but this run still goes ahead.
    if (!why.empty()) {
        task.m_lastResultText = why;
        task.m_lastRun = now;
    }
    return true;
}

void CSchedulerThread::StartRun(CSchedulerItem& task, CTime now, std::vector<Run>& runs) {
    task.m_lastStart = now;
    // An interval of no time would repeat at every tick: such a task does not repeat.
    bool repeats = task.m_repeat && task.m_repeatEvery.GetTotalSeconds() > 0;
    task.m_windowActive = repeats ? 1 : 0;
    if (repeats) {
        task.m_nextRepeat = now + task.m_repeatEvery;
        task.m_windowEnd = schedule::WindowEnd(task, now);
    }
    task.m_runState = 2;
    task.m_hasRun = 1;
    // The copy is what runs once the lock is released; the id finds the stored task again
    // afterwards.
    runs.push_back({task.GetId(), CopyRecord(task)});
}

// The window is tested before the repeat. Started at 12:00 with a 20-minute interval and a window
// to 13:00, a task repeats at 12:20 and 12:40, and at 13:00 the window closes without a run.
void CSchedulerThread::RepeatStep(CSchedulerItem& task, CTime now, std::vector<Run>& runs) {
    task.m_runState = 2;
    if (task.m_windowEnd <= now) {
        task.m_runState = 0;
        task.m_windowActive = 0;
        if (task.m_deleteWhenFinished) task.m_finished = 1;
        return;
    }
    if (task.m_nextRepeat > now) return;
    // Counted from this tick, not from the planned time, so a late tick moves the later repeats
    // too.
    task.m_nextRepeat = now + task.m_repeatEvery;
    runs.push_back({task.GetId(), CopyRecord(task)});
}

void CSchedulerThread::CheckTasks() {
    std::vector<Run> runs;
    {
        Notices notices(m_context);
        CDeferredCalls after;
        std::lock_guard lock(m_lock);
        CTime now = m_context.Now();
        bool removed = false;
        for (size_t i = 0; i < m_tasks.size();) {
            CSchedulerItem& task = *m_tasks[i];
            Due due = TestDue(task, now);
            if (due != Due::kNo) MarkChanged(now);
            if (due == Due::kStart) StartRun(task, now, runs);
            if (due == Due::kRepeat) RepeatStep(task, now, runs);
            if (due == Due::kRemove) {
                notices.Removed(std::move(m_tasks[i]));
                m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                // The next task has moved into this index, so it must not advance.
                continue;
            }
            ++i;
        }
        if (removed) SaveAfter(after);
    }
    // Outside the lock, since Execute takes it and an action may be slow.
    for (const Run& run : runs)
        Execute(run);
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    // Comes after the runs, so that their results go into the same save.
    if (m_changed && (m_context.Now() - m_lastSave).GetTotalSeconds() > kSaveInterval) SaveAfter(after);
}

// Maintenance runs here to its end; any other task is only queued, so no result is recorded for it
// here.
void CSchedulerThread::Execute(const Run& run) {
    bool maintenance = IsMaintenance(*run.task);
    bool ended = false;
    if (maintenance)
        ended = m_context.RunAction(*run.task);
    else
        m_context.QueuePrefetch(*run.task);
    {
        Notices notices(m_context);
        std::lock_guard lock(m_lock);
        CSchedulerItem* task = Find(run.id);
        // The task may have been removed while it ran.
        if (!task) return;
        // With no repeat window open this was the last run, and a later tick removes the task;
        // otherwise RepeatStep marks it when the window closes.
        if (!task->m_windowActive && task->m_deleteWhenFinished) task->m_finished = 1;
        if (!maintenance) notices.Changed(*task, kChanged);
    }
    // After the block, because SetLastResult takes the lock itself; it also sends the notice for
    // maintenance.
    if (ended) SetLastResult(run.id, "Completed", 200);
}
