/*
 * Runs the scheduler against a fake context that supplies the time and writes down the runs and
 * notices it gets back. Most tests pass false as the last constructor argument, set the clock and
 * call CheckTasks themselves, so a tick happens only where the test asks for one. One test leaves
 * that argument out and waits for the scheduler's own thread to do the run. Tasks go in through
 * Add, come due by the clock or through RequestRun, and reach the context as a prefetch or an
 * action. What is stored is checked by loading the task file or by building another scheduler on
 * the same path.
 */
#include "engine/core/SchedulerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/records/RecordClasses.h"
#include "shared/records/SafeSave.h"
#include "shared/records/SchedulerTasks.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

// The dates lie in January, when Berlin has no clock change, so a day is 24 hours in the expected
// run times.
CTime Local(int day, int hour, int minute) {
    return CTime(2027, 1, day, hour, minute, 0);
}

// The engine on a clock the test moves: what ran, and what went to the configuration programs.
class FakeSchedulerContext : public ISchedulerContext {
  public:
    CTime Now() override { return now; }
    // The result tells the scheduler whether the action has already ended: after true it reports
    // "Completed", after false it reports nothing itself.
    bool RunAction(const CSchedulerItem& task) override {
        runs.push_back(task.m_name + "@" + now.Format("%d %H:%M"));
        ++ran;
        if (onAction) onAction(task);
        return actionsEnd;
    }
    // Records the address where RunAction records the name, so a prefetch shows up in runs by its
    // URL and a maintenance task by its name.
    void QueuePrefetch(const CSchedulerItem& task) override {
        runs.push_back(task.m_address + "@" + now.Format("%d %H:%M"));
        ++ran;
    }
    void Broadcast(const CSchedulerItem& task, uint32_t code) override {
        notices.push_back(std::to_string(code) + " " + task.m_lastResultText);
    }
    // No code is passed for a removal, so the 17 is written here to tell it from the coded notices
    // of Broadcast.
    void BroadcastRemoval(const CSchedulerItem& task) override { notices.push_back("17 " + task.m_name); }

    CTime now;
    std::vector<std::string> runs;  // read once the scheduler's thread has ended
    // Atomic because the threaded test polls it while the scheduler's thread is running. It is
    // raised after the run is recorded.
    std::atomic<int> ran{0};
    std::vector<std::string> notices;
    std::function<void(const CSchedulerItem&)> onAction;
    bool actionsEnd = true;  // false: an action ends later and stores its own result
};

// The context belongs to the fixture, so it outlives the schedulers that the test bodies build on
// it.
class SchedulerThread : public ::testing::Test {
  protected:
    void SetUp() override { RegisterRecordClasses(); }

    // Ticks every `step` seconds from the clock's time up to `until`.
    void TickUntil(CSchedulerThread& scheduler, CTime until, int64_t step = 60) {
        // The end is included: a tick falls on `until` itself when the step divides the span.
        for (; context.now <= until; context.now = context.now + CTimeSpan(step))
            scheduler.CheckTasks();
        // The loop leaves the clock one step too far; setting it back lets the next run or call
        // start from exactly `until`.
        context.now = until;
    }

    // Due at once, since it starts at the clock's present time. The name stays empty and the
    // schedule is the constructor's own.
    std::unique_ptr<CSchedulerItem> Plain(const char* address) {
        auto task = std::make_unique<CSchedulerItem>(context.now);
        task->m_address = address;
        task->m_start = context.now;
        return task;
    }

    // Fixes what local time means, so the hours in the expected strings hold on a machine in
    // another zone.
    ScopedTimeZone zone{"Europe/Berlin"};
    TempRoot root;
    // Must stay declared after root, as members are initialised in order and this one reads root.
    std::string path = root.Path() + "/Brackenfold.SCH";
    FakeSchedulerContext context;
};

TEST_F(SchedulerThread, OnceInThePastRunsAtTheFirstTickThenNever) {
    context.now = Local(10, 9, 0);
    CSchedulerThread scheduler(context, path, false);
    auto task = Plain("http://once.test/");
    // Nine days before the clock: a missed start is made up for at the first tick and not dropped.
    task->m_start = Local(1, 8, 0);
    scheduler.Add(std::move(task));
    TickUntil(scheduler, Local(12, 9, 0), 600);
    EXPECT_EQ(context.runs, (std::vector<std::string>{"http://once.test/@10 09:00"}));
}

TEST_F(SchedulerThread, RunNowRunsADisabledTaskThatNeverRunsByItself) {
    context.now = Local(10, 9, 0);
    CSchedulerThread scheduler(context, path, false);
    auto task = Plain("http://off.test/");
    task->m_enabled = 0;
    uint32_t id = task->GetId();
    scheduler.Add(std::move(task));
    // The start is already due, so only m_enabled holds the task back. The clock ends at 10:00,
    // the time the requested run then bears.
    TickUntil(scheduler, Local(10, 10, 0));
    EXPECT_TRUE(context.runs.empty());
    EXPECT_TRUE(scheduler.RequestRun(id));
    scheduler.CheckTasks();
    EXPECT_EQ(context.runs, (std::vector<std::string>{"http://off.test/@10 10:00"}));
    // No task has this id, and the request is refused.
    EXPECT_FALSE(scheduler.RequestRun(id + 1000));
}

TEST_F(SchedulerThread, ARunAskedForIsAnnouncedWhenTakenThenByTheRun) {
    context.now = Local(10, 9, 0);
    CSchedulerThread scheduler(context, path, false);
    auto task = Plain("http://asked.test/");
    task->m_enabled = 0;
    uint32_t id = task->GetId();
    scheduler.Add(std::move(task));
    auto announce = [&](const CSchedulerItem& taken) {
        context.notices.push_back("taken " + taken.m_address);
    };
    // A refused request must not call announce, which the empty notices show.
    EXPECT_FALSE(scheduler.RequestRun(id + 1000, announce));
    EXPECT_TRUE(context.notices.empty());
    EXPECT_TRUE(scheduler.RequestRun(id, announce));
    // The request alone runs nothing; the run waits for the next CheckTasks.
    EXPECT_TRUE(context.runs.empty());
    scheduler.CheckTasks();
    ASSERT_FALSE(context.notices.empty());
    EXPECT_EQ(context.notices.front(), "taken http://asked.test/");
    EXPECT_EQ(context.runs, (std::vector<std::string>{"http://asked.test/@10 09:00"}));
    EXPECT_GT(context.notices.size(), 1u);
}

// The end of a window is not a run time: an hour from 10:00 at 600 seconds gives 10:00 to 10:50,
// six runs, and none at 11:00. The field `left` is the number of tasks still held at the end of
// the day.
TEST_F(SchedulerThread, RepeatWindows) {
    struct Case {
        const char* name;
        int untilATime;
        int64_t every;
        int deleteWhenFinished;
        size_t runs;
        size_t left;
    } cases[] = {
        // 10:00 .. 10:50 by duration of an hour
        {"for a duration", 0, 600, 0, 6, 1},
        // 10:00 .. 11:50 until 12:00, measured from the first run
        {"until a time", 1, 600, 0, 12, 1},
        // a repeat interval of no time would run at every tick: one run a day
        {"no interval", 0, 0, 0, 1, 1},
        {"negative interval", 0, -5, 0, 1, 1},
        // the window closes and the task goes
        {"delete when finished", 0, 600, 1, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.now = Local(10, 10, 0);
        context.runs.clear();
        context.notices.clear();
        // A file for each case, numbered by its index, since a scheduler loads the tasks it finds
        // at its path. The index needs c to be a reference into cases.
        CSchedulerThread scheduler(context, path + "." + std::to_string(&c - cases), false);
        auto task = Plain("http://repeat.test/");
        task->m_schedule = CSchedulerItem::kDaily;
        task->m_repeat = 1;
        task->m_repeatEvery = CTimeSpan(c.every);
        // Set in all cases, but it gives way to m_untilTime when untilATime is 1: twelve runs, not
        // six.
        task->m_duration = CTimeSpan(3600);
        task->m_untilATime = c.untilATime;
        // Only the time of day counts, as the date is nine days before the clock.
        task->m_untilTime = Local(1, 12, 0);
        task->m_deleteWhenFinished = c.deleteWhenFinished;
        scheduler.Add(std::move(task));
        // Stops before the next day, when the daily schedule would open a second window and add to
        // the count.
        TickUntil(scheduler, Local(10, 23, 0));
        EXPECT_EQ(context.runs.size(), c.runs);
        EXPECT_EQ(scheduler.GetCount(), c.left);
        if (!c.left) {
            // The removal is the last notice, and nothing follows the code because the task has no
            // name.
            EXPECT_EQ(context.notices.back(), "17 ");
        }
    }
}

TEST_F(SchedulerThread, EveryZeroDaysRunsOnceADay) {
    context.now = Local(10, 9, 0);
    CSchedulerThread scheduler(context, path, false);
    auto task = Plain("http://daily.test/");
    task->m_schedule = CSchedulerItem::kDaily;
    // Zero is taken as one day: the three days ticked through give one run each at 09:30.
    task->m_everyNDays = 0;
    task->m_start = Local(10, 9, 30);
    scheduler.Add(std::move(task));
    TickUntil(scheduler, Local(12, 12, 0));
    EXPECT_EQ(context.runs,
              (std::vector<std::string>{"http://daily.test/@10 09:30", "http://daily.test/@11 09:30",
                                        "http://daily.test/@12 09:30"}));
}

TEST_F(SchedulerThread, AMaintenanceRunReportsCompletedAndTheTickSavesAtMostEveryFiveMinutes) {
    context.now = Local(10, 9, 0);
    CSchedulerThread scheduler(context, path, false);
    auto task = std::make_unique<CSchMaintenanceItem>(context.now);
    task->m_name = "logs";
    task->m_action = CSchMaintenanceItem::kDeleteServerLogs;
    task->m_schedule = CSchedulerItem::kOnce;
    task->m_start = Local(10, 9, 1);
    scheduler.Add(std::move(task));
    // Loads the file anew at each call, so it shows what was saved and not what the scheduler
    // holds. "none" tells a file without tasks from a task with an empty result.
    auto saved = [&] {
        CSchedulerTasks file;
        EXPECT_TRUE(safesave::Load(file, path));
        return file.m_tasks.empty() ? std::string("none") : file.m_tasks[0]->m_lastResultText;
    };
    EXPECT_EQ(saved(), "");  // added: saved at once
    context.now = Local(10, 9, 1);
    scheduler.CheckTasks();
    EXPECT_EQ(context.runs, (std::vector<std::string>{"logs@10 09:01"}));
    EXPECT_EQ(context.notices.back(), "16 Completed");
    EXPECT_EQ(saved(), "");  // five minutes after the last save
    // Add saved at 09:00:00, so this ends exactly 300 seconds later, which is not yet enough; the
    // save comes within the next two seconds.
    TickUntil(scheduler, CTime(2027, 1, 10, 9, 5, 0), 1);
    EXPECT_EQ(saved(), "");
    TickUntil(scheduler, CTime(2027, 1, 10, 9, 5, 2), 1);
    EXPECT_EQ(saved(), "Completed");
}

// A run that waits for another thread which calls into the scheduler: runs happen outside the
// scheduler's lock, or this would never end.
TEST_F(SchedulerThread, ARunMayWaitForThreadsThatCallTheScheduler) {
    context.now = Local(10, 9, 0);
    CSchedulerThread scheduler(context, path, false);
    auto task = std::make_unique<CSchMaintenanceItem>(context.now);
    task->m_action = CSchMaintenanceItem::kBuildWWWReports;
    task->m_start = context.now;
    task->m_schedule = CSchedulerItem::kOnce;
    uint32_t id = task->GetId();
    scheduler.Add(std::move(task));
    context.onAction = [&](const CSchedulerItem&) {
        std::thread other([&] { scheduler.SetLastResult(id, "Running: x", 200); });
        other.join();
    };
    scheduler.CheckTasks();
    // The other thread's result is broadcast during the run, and the run's own "Completed" follows
    // once the action returns.
    EXPECT_EQ(context.notices, (std::vector<std::string>{"16 Running: x", "16 Completed"}));
}

// An action that ends on another thread (the services start on the main thread) stores its own
// result: the run itself claims nothing, so a failure is not first reported as success.
TEST_F(SchedulerThread, AnActionEndingLaterLeavesTheResultToIt) {
    context.now = Local(10, 9, 0);
    context.actionsEnd = false;
    CSchedulerThread scheduler(context, path, false);
    auto task = std::make_unique<CSchMaintenanceItem>(context.now);
    task->m_action = CSchMaintenanceItem::kStartAllServers;
    task->m_start = context.now;
    task->m_schedule = CSchedulerItem::kOnce;
    uint32_t id = task->GetId();
    scheduler.Add(std::move(task));
    scheduler.CheckTasks();
    EXPECT_EQ(context.ran, 1);
    EXPECT_TRUE(context.notices.empty());
    // The late result is announced by SetLastResult itself, without a further tick.
    scheduler.SetLastResult(id, "Unable to start proxy server: socks", 500);
    EXPECT_EQ(context.notices, (std::vector<std::string>{"16 Unable to start proxy server: socks"}));
}

TEST_F(SchedulerThread, TheTaskFileSurvivesARestartAndTheRunningThreadTicks) {
    // Real time, set before the scheduler's thread starts and not moved afterwards, since now has
    // no lock.
    context.now = CTime::GetCurrentTime();
    {
        CSchedulerThread scheduler(context, path);
        auto task = Plain("http://kept.test/");
        task->m_start = context.now + CTimeSpan(3600);
        task->m_name = "kept";
        scheduler.Add(std::move(task));
        auto soon = Plain("http://soon.test/");
        // An hour ahead, so the one run seen can only come from RequestRun.
        soon->m_start = context.now + CTimeSpan(3600);
        uint32_t soonId = soon->GetId();
        scheduler.Add(std::move(soon));
        ASSERT_TRUE(scheduler.RequestRun(soonId));
        // Waits at most five seconds, 50 times 100 ms, and stops early once the run is counted.
        // The scheduler then goes out of scope, before runs is read.
        for (int n = 0; n < 50 && context.ran < 1; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(context.runs.size(), 1u);
    CSchedulerThread again(context, path, false);
    EXPECT_EQ(again.GetCount(), 2u);
    std::vector<std::string> names;
    again.SendAll([&](const CSchedulerItem& task) { names.push_back(task.m_name); });
    EXPECT_EQ(names.front(), "kept");
}

}  // namespace

// A restart after a failed save (a full disk) takes the old scheduler's tasks over instead of the
// stale file, and does not try the failing save again; with room, the file holds them once more.
TEST_F(SchedulerThread, ARestartTakesOverTheTasksItsFileCouldNotHold) {
    context.now = Local(4, 10, 0);
    // The folder "missing" is not created, so a save to this path fails.
    const std::string unwritable = root.Path() + "/missing/Brackenfold.SCH";
    int reports = 0;
    safesave::SetHooks({[&](uint32_t, uint32_t, const std::string&) { ++reports; }, {}});
    CSchedulerThread first(context, unwritable, false);
    first.Add(Plain("http://a.test/"));
    EXPECT_GT(reports, 0) << "the save failed";
    first.Stop();
    auto tasks = first.TakeUnsavedTasks();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->size(), 1u);
    const int reported = reports;
    // Takes the tasks along with the last file error, and that error keeps the constructor from
    // saving again at once.
    CSchedulerThread second(context, unwritable, std::move(*tasks), first.GetLastFileError(), false);
    EXPECT_EQ(second.GetCount(), 1u);
    auto again = second.TakeUnsavedTasks();
    ASSERT_TRUE(again);
    EXPECT_EQ(reports, reported) << "the failing save was tried again";
    // With error 0 and a writable path the tasks are saved on construction, so nothing is left to
    // take over.
    CSchedulerThread third(context, path, std::move(*again), 0, false);
    EXPECT_FALSE(third.TakeUnsavedTasks()) << "saved, so a restart reads the file";
    EXPECT_EQ(CSchedulerThread(context, path, false).GetCount(), 1u);
    // The hook refers to the local reports, so it is removed before that goes out of scope.
    safesave::SetHooks({});
}
