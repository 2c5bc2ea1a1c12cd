// The engine's report list: the report definitions with their last results, kept in the ".Reports"
// data file, and their builds. A build computes on a copy of its report on a thread of its own and
// hands the rows back on the main thread, so nothing the list does to a report (change, delete,
// load) can meet a build writing into it. Changing, deleting or cancelling a building report
// cancels its build and waits for the thread first; the list's end joins every build. Saves and
// notices run after the list's lock is released, with the file's image and copies of the reports
// taken under it: a send to a configuration program may run the thread's messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reports/ReportThread.h"
#include "shared/records/OrderedSave.h"
#include "shared/records/Report.h"

class CDeferredCalls;
class IReportsContext;

class CReports {
  public:
    // Configuration notice codes.
    static constexpr uint32_t kListed = 33;
    static constexpr uint32_t kStateChanged = 12;
    static constexpr uint32_t kChanged = 135;

    CReports(IReportsContext& context, std::string path);
    ~CReports();
    CReports(const CReports&) = delete;
    CReports& operator=(const CReports&) = delete;

    // Reads the file; a missing file gives the 22 default reports. Every report loads idle.
    bool Load();
    bool Save();
    int32_t GetLastFileError() const { return m_lastFileError; }

    // Calls `visit` on a copy of every report in order, after the list's lock.
    void ForEach(const std::function<void(const CReport&)>& visit) const;
    size_t GetCount() const;

    // The configuration requests; each saves when it changed the list. A report is named by its
    // identity; `announce` sees the stored report as it is after the change.
    using Announce = std::function<void(const CReport& stored)>;
    void Add(std::unique_ptr<CReport> report, const Announce& announce = {});
    bool Modify(const CReport& incoming, const Announce& announce = {});
    bool Remove(uint32_t id);
    // Takes the incoming definition and starts building it: false when not found or already building.
    bool AssignAndStart(const CReport& incoming, const Announce& announce = {});
    // Cancels a running build (its rows so far are kept) and takes the incoming definition.
    bool AssignAndCancel(const CReport& incoming, const Announce& announce = {});
    void CancelAll();

    // Renames in every report's selection; changed reports are broadcast and the list saved once.
    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);

    // Builds every idle report, one after another on one thread; `progress` before each, `done`
    // (cancelled or not) on the main thread at the end. False when the task's last build still runs.
    bool BuildAll(uint32_t owner, CReportThread::Progress progress, std::function<void(bool cancelled)> done);

  private:
    struct Build {
        uint64_t serial;
        std::unique_ptr<CReportThread> thread;
    };

    CReport* Find(uint32_t id) const;
    // Starts one thread over copies of the given reports, which are marked building.
    void Start(const std::vector<CReport*>& reports, CReportThread::Progress progress,
               std::function<void(bool)> done, uint32_t owner, CDeferredCalls& after);
    void OnBuilt(uint64_t serial, uint32_t id, std::shared_ptr<CReport> built);
    void OnThreadEnd(bool cancelled, const std::function<void(bool)>& done);
    // Cancels the build of report `id` and waits for it; its result is then dropped.
    void StopBuild(uint32_t id);
    void Reap();
    void SetBuilding(CReport& report, int32_t building, CDeferredCalls& after);
    void Assign(CReport& report, const CReport& incoming);
    // Under the lock: the save of the list as it is now (its outcome to `saved`, when given), for
    // `after`.
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr);
    void BroadcastAfter(const CReport& report, uint32_t code, CDeferredCalls& after);
    template <class Rename>
    void RenameInSelections(Rename rename);

    IReportsContext& m_context;
    COrderedSave m_file;
    std::atomic<int32_t> m_lastFileError{0};
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CReport>> m_reports;
    std::map<uint32_t, uint64_t> m_buildOf;  // report identity -> the build that will give its rows
    std::map<uint64_t, Build> m_builds;
    std::map<uint32_t, uint64_t> m_ownerBuild;  // scheduled task -> its last build of every report
    uint64_t m_nextSerial = 1;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
