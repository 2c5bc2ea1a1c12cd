// The scheduled tasks and the thread that runs them: once a second it takes the due tasks under its
// lock and runs them outside it (a run calls into parts whose own threads call back here), then
// records what they did. Changes from the configuration programs are saved at once, the tick's at
// most every five minutes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Time.h"
#include "shared/records/OrderedSave.h"
#include "shared/records/SchedulerItem.h"

class ISchedulerContext {
  public:
    virtual ~ISchedulerContext() = default;
    virtual CTime Now() = 0;
    // The task's maintenance action: true when it has ended, false when it ends later on another
    // thread and stores its own result (SetLastResult).
    virtual bool RunAction(const CSchedulerItem& task) = 0;
    // Hands a plain task's URL to the prefetcher.
    virtual void QueuePrefetch(const CSchedulerItem& task) = 0;
    // To every configuration program: the task with `code` and '+', or its removal (code 17).
    virtual void Broadcast(const CSchedulerItem& task, uint32_t code) = 0;
    virtual void BroadcastRemoval(const CSchedulerItem& task) = 0;
};

class CSchedulerThread {
  public:
    static constexpr uint32_t kAdded = 15;
    static constexpr uint32_t kChanged = 16;
    static constexpr int64_t kSaveInterval = 300;  // seconds

    // Loads the file; `start` runs the one-second tick on a thread of its own (tests tick by hand).
    CSchedulerThread(ISchedulerContext& context, std::string path, bool start = true);
    // Takes over the tasks of one stopped before its file could be written (TakeUnsavedTasks): they
    // are newer than the file, and saved when the tick next may.
    CSchedulerThread(ISchedulerContext& context, std::string path,
                     std::vector<std::unique_ptr<CSchedulerItem>> tasks, int32_t fileError,
                     bool start = true);
    // Stops the tick and saves when changed.
    ~CSchedulerThread();
    // Stops the tick and waits for a run in progress; the tasks stay.
    void Stop();
    CSchedulerThread(const CSchedulerThread&) = delete;
    CSchedulerThread& operator=(const CSchedulerThread&) = delete;

    void SendAll(const std::function<void(const CSchedulerItem&)>& send) const;
    void Add(std::unique_ptr<CSchedulerItem> task,
             const std::function<void(const CSchedulerItem&)>& announce = {});
    bool Modify(const CSchedulerItem& incoming,
                const std::function<void(const CSchedulerItem&)>& announce = {});
    bool Remove(uint32_t id);
    // Marks the task to run at the next tick. `announce` gets it under the lock, so that what it
    // sends goes before the run's own notices (Add and Modify hand it a copy after the lock).
    bool RequestRun(uint32_t id, const std::function<void(const CSchedulerItem&)>& announce = {});
    // Stores now, the text and the code as the task's last result and broadcasts the task.
    void SetLastResult(uint32_t id, const std::string& text, int32_t code);
    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);

    // One tick: runs what is due.
    void CheckTasks();
    bool Save();
    // After Stop: the tasks when the file is behind them and cannot be written (tried once unless
    // the last save failed already, so that a full disk is not hit again and again); none when the
    // file holds them.
    std::optional<std::vector<std::unique_ptr<CSchedulerItem>>> TakeUnsavedTasks();
    int32_t GetLastFileError() const { return m_lastFileError; }
    size_t GetCount() const;

  private:
    enum class Due { kNo, kStart, kRepeat, kRemove };
    // A run taken under the lock and made outside it.
    struct Run {
        uint32_t id;
        std::unique_ptr<CSchedulerItem> task;
    };

    Due TestDue(CSchedulerItem& task, CTime now);
    bool ScheduleDue(CSchedulerItem& task, CTime now);
    void StartRun(CSchedulerItem& task, CTime now, std::vector<Run>& runs);
    void RepeatStep(CSchedulerItem& task, CTime now, std::vector<Run>& runs);
    void Execute(const Run& run);
    // Under the lock, with `after` declared before it: the tasks now, written when `after` runs (its
    // outcome to `saved`, when given).
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr);
    void MarkChanged(CTime now);
    CSchedulerItem* Find(uint32_t id) const;
    void Rename(bool (CUsersAndGroups::*rename)(const std::string&, const std::string&),
                const std::string& oldName, const std::string& newName);
    void Loop();

    ISchedulerContext& m_context;
    COrderedSave m_file;
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CSchedulerItem>> m_tasks;
    std::atomic<bool> m_changed{false};
    CTime m_lastSave;
    std::atomic<bool> m_saved{false};
    std::atomic<int32_t> m_lastFileError{0};

    std::mutex m_stopLock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};
