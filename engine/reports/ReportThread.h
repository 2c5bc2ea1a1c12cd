// A build on a thread of its own: every report given, in order, each computed on a copy of its
// definition, so the list may change, cancel or delete the report meanwhile. Each result goes back
// to the main thread, which keeps it when the report still waits for this build.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/reports/AuditGroup.h"
#include "shared/records/Report.h"

class IReportsContext;

class CReportThread {
  public:
    // The end of the build of the report `id`: the copy with the rows computed, or null when the
    // build was cancelled before it began.
    using Result = std::function<void(uint32_t id, std::unique_ptr<CReport> built)>;
    // Before each report: its name (the scheduled task's progress).
    using Progress = std::function<void(const std::string& name)>;
    // After the last report, with whether the build was cancelled.
    using End = std::function<void(bool cancelled)>;

    // `copies` are the reports' definitions taken under the list's lock.
    CReportThread(IReportsContext& context, std::vector<std::unique_ptr<CReport>> copies, Result result,
                  Progress progress = {}, End end = {});
    // Cancels and waits.
    ~CReportThread();
    CReportThread(const CReportThread&) = delete;
    CReportThread& operator=(const CReportThread&) = delete;

    void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }
    // Cancels and waits for the thread to end.
    void Join();
    bool IsFinished() const { return m_finished; }

    // Computes one report over the audit files of the users its selection covers, one file at a time.
    static void Compute(IReportsContext& context, const WebNames& names, CReport& report,
                        const std::atomic<bool>& cancelled);
    // The users a selection covers, each once, in order.
    static std::vector<std::string> CoveredUsers(IReportsContext& context, const CUsersAndGroups& selection);

  private:
    void Run();

    IReportsContext& m_context;
    std::vector<std::unique_ptr<CReport>> m_copies;
    Result m_result;
    Progress m_progress;
    End m_end;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
