/*
 * Keeps the report list and ties it to its build threads. Start gives a build a serial, notes it
 * for its reports in m_buildOf and runs the thread on copies; the results travel through the main
 * thread to OnBuilt, which stores rows just while m_buildOf still names that serial. Methods that
 * change the list declare the CDeferredCalls before taking the lock: destruction runs in reverse,
 * so the saves and notices collected in it go out after the lock is released. Helpers without a
 * lock of their own, such as Find, Assign and Start, rely on the caller's.
 */
#include "engine/reports/Reports.h"

#include <algorithm>

#include "engine/reports/ReportsContext.h"
#include "platform/DeferredCalls.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/SafeSave.h"
#include "shared/records/WWWReports.h"

namespace {
constexpr uint32_t kFileSchema = 1;

std::unique_ptr<CReport> CopyOf(const CReport& report) {
    std::unique_ptr<CReport> copy = CopyRecord(report);
    copy->m_rows.clear();
    return copy;
}
}  // namespace

CReports::CReports(IReportsContext& context, std::string path)
    : m_context(context), m_file(std::move(path)) {}

CReports::~CReports() {
    std::lock_guard lock(m_lock);
    // The flags go to the builds before the first wait, so they wind down side by side and the
    // joins take about as long as the slowest.
    for (auto& [serial, build] : m_builds)
        build.thread->Cancel();
    for (auto& [serial, build] : m_builds)
        build.thread->Join();
}

bool CReports::Load() {
    std::lock_guard lock(m_lock);
    std::vector<std::unique_ptr<CReport>> loaded;
    auto read = [&](CArchive& ar) {
        uint32_t schema;
        ar >> schema;
        ar.ReadObjectArray(loaded, RUNTIME_CLASS(CReport));
    };
    int32_t cause = 0;
    bool ok = safesave::Load(m_file.GetPath(), read, &cause);
    m_lastFileError = cause;
    if (!ok && cause == 0) loaded = DefaultWWWReports();
    for (auto& report : loaded)
        report->m_building = 0;
    m_reports = std::move(loaded);
    return ok;
}

bool CReports::Save() {
    // `saved` is written as the inner block ends and runs the deferred save, so it lives outside
    // the block and is read after it.
    bool saved = false;
    {
        CDeferredCalls after;
        std::lock_guard lock(m_lock);
        SaveAfter(after, &saved);
    }
    return saved;
}

void CReports::SaveAfter(CDeferredCalls& after, bool* saved) {
    m_file.SaveAfter(
        after,
        [this](CArchive& ar) {
            ar << kFileSchema;
            ar.WriteObjectArray(m_reports);
        },
        [this, saved](bool ok, int32_t cause) {
            m_lastFileError = cause;
            if (saved) *saved = ok;
        });
}

void CReports::BroadcastAfter(const CReport& report, uint32_t code, CDeferredCalls& after) {
    TellCopyAfter<CReport>(after, report,
                           [this, code](const CReport& copy) { m_context.Broadcast(copy, code); });
}

void CReports::ForEach(const std::function<void(const CReport&)>& visit) const {
    for (const auto& report : CopiesUnder(m_lock, m_reports))
        visit(*report);
}

size_t CReports::GetCount() const {
    std::lock_guard lock(m_lock);
    return m_reports.size();
}

CReport* CReports::Find(uint32_t id) const {
    for (const auto& report : m_reports)
        if (report->GetId() == id) return report.get();
    return nullptr;
}

void CReports::Add(std::unique_ptr<CReport> report, const Announce& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    report->m_building = 0;
    m_reports.push_back(std::move(report));
    SaveAfter(after);
    TellCopyAfter<CReport>(after, *m_reports.back(), announce);
}

void CReports::Assign(CReport& report, const CReport& incoming) {
    report.CopyFrom(incoming);
    // A cancelled build has ended though its rows are still on their way to the main thread.
    auto build = m_buildOf.find(report.GetId());
    // CopyFrom may bring in the sender's idea of this mark, so it is set afresh: 1 while a build's
    // thread still runs, else 0.
    report.m_building = build != m_buildOf.end() && !m_builds.at(build->second).thread->IsFinished() ? 1 : 0;
}

bool CReports::Modify(const CReport& incoming, const Announce& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    CReport* report = Find(incoming.GetId());
    if (!report || report->GetRuntimeClass() != incoming.GetRuntimeClass()) return false;
    // Comes before the new definition is stored: rows computed from the old one lose their claim
    // and OnBuilt drops them.
    StopBuild(report->GetId());
    Assign(*report, incoming);
    SaveAfter(after);
    TellCopyAfter<CReport>(after, *report, announce);
    return true;
}

bool CReports::Remove(uint32_t id) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    auto it =
        std::find_if(m_reports.begin(), m_reports.end(), [id](const auto& r) { return r->GetId() == id; });
    if (it == m_reports.end()) return false;
    StopBuild(id);
    m_reports.erase(it);
    SaveAfter(after);
    return true;
}

bool CReports::AssignAndStart(const CReport& incoming, const Announce& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    Reap();
    CReport* report = Find(incoming.GetId());
    if (!report || report->GetRuntimeClass() != incoming.GetRuntimeClass()) return false;
    // The claim lasts until OnBuilt has taken the rows, so a report whose thread has ended but
    // whose rows are on the way counts as building.
    if (m_buildOf.count(report->GetId())) return false;
    Assign(*report, incoming);
    // This copy is taken before Start marks the report, so it still shows m_building 0; the change
    // to 1 follows in Start's own notice.
    TellCopyAfter<CReport>(after, *report, announce);
    Start({report}, {}, {}, 0, after);
    return true;
}

bool CReports::AssignAndCancel(const CReport& incoming, const Announce& announce) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    CReport* report = Find(incoming.GetId());
    if (!report || report->GetRuntimeClass() != incoming.GetRuntimeClass()) return false;
    // Unlike StopBuild, this leaves the entry in m_buildOf, without which OnBuilt would refuse the
    // rows.
    auto build = m_buildOf.find(report->GetId());
    // The rows computed so far come back through the main thread and are kept.
    if (build != m_buildOf.end()) m_builds.at(build->second).thread->Join();
    Assign(*report, incoming);
    TellCopyAfter<CReport>(after, *report, announce);
    return true;
}

void CReports::CancelAll() {
    std::lock_guard lock(m_lock);
    for (auto& [serial, build] : m_builds)
        build.thread->Cancel();
}

// A thread may serve many reports, as BuildAll's does: stopping one cancels the rest of that build
// too, and those not begun come back null and go idle with their old rows.
void CReports::StopBuild(uint32_t id) {
    auto build = m_buildOf.find(id);
    if (build == m_buildOf.end()) return;
    m_builds.at(build->second).thread->Join();
    m_buildOf.erase(build);
}

void CReports::Reap() {
    std::erase_if(m_builds, [](auto& entry) {
        if (!entry.second.thread->IsFinished()) return false;
        entry.second.thread->Join();
        return true;
    });
}

void CReports::SetBuilding(CReport& report, int32_t building, CDeferredCalls& after) {
    if (report.m_building == building) return;
    report.m_building = building;
    BroadcastAfter(report, kStateChanged, after);
}

void CReports::Start(const std::vector<CReport*>& reports, CReportThread::Progress progress,
                     std::function<void(bool)> done, uint32_t owner, CDeferredCalls& after) {
    uint64_t serial = m_nextSerial++;
    std::vector<std::unique_ptr<CReport>> copies;
    for (CReport* report : reports) {
        SetBuilding(*report, 1, after);
        m_buildOf[report->GetId()] = serial;
        copies.push_back(CopyOf(*report));
    }
    // Posted calls can outlast the list; m_alive dies with it, so a late call finds the weak
    // pointer empty and leaves `this` alone.
    std::weak_ptr<int> alive = m_alive;
    auto result = [this, alive, serial](uint32_t id, std::unique_ptr<CReport> built) {
        std::shared_ptr<CReport> shared(std::move(built));
        m_context.PostToMainThread([this, alive, serial, id, shared] {
            if (alive.lock()) OnBuilt(serial, id, shared);
        });
    };
    auto end = [this, alive, done = std::move(done)](bool cancelled) {
        m_context.PostToMainThread([this, alive, cancelled, done] {
            if (alive.lock()) OnThreadEnd(cancelled, done);
        });
    };
    if (owner) m_ownerBuild[owner] = serial;
    m_builds[serial] = Build{serial, std::make_unique<CReportThread>(m_context, std::move(copies), result,
                                                                     std::move(progress), end)};
}

void CReports::OnBuilt(uint64_t serial, uint32_t id, std::shared_ptr<CReport> built) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    auto build = m_buildOf.find(id);
    CReport* report = Find(id);
    // Say build 4 of a report was stopped by Modify and a new start made build 5: the late result
    // of 4 finds 5 here and is dropped.
    if (build == m_buildOf.end() || build->second != serial || !report) return;
    m_buildOf.erase(build);
    if (built) {
        // Just the results move over, since AssignAndCancel may have changed the definition
        // meanwhile; a null result leaves the earlier rows in place.
        report->m_rows = std::move(built->m_rows);
        report->m_firstTime = built->m_firstTime;
        report->m_lastTime = built->m_lastTime;
    }
    SetBuilding(*report, 0, after);
    SaveAfter(after);
    // SetBuilding stays silent when the mark is 0 already, as after AssignAndCancel, so the new
    // rows need this notice.
    BroadcastAfter(*report, kStateChanged, after);
}

void CReports::OnThreadEnd(bool cancelled, const std::function<void(bool)>& done) {
    {
        std::lock_guard lock(m_lock);
        Reap();
    }
    if (done) done(cancelled);
}

bool CReports::BuildAll(uint32_t owner, CReportThread::Progress progress, std::function<void(bool)> done) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    auto last = m_ownerBuild.find(owner);
    // An entry already reaped belonged to a finished thread, so a missing one does not block a new
    // build.
    if (last != m_ownerBuild.end() && m_builds.count(last->second) &&
        !m_builds.at(last->second).thread->IsFinished())
        return false;
    std::vector<CReport*> idle;
    for (const auto& report : m_reports)
        if (!m_buildOf.count(report->GetId())) idle.push_back(report.get());
    // With nothing idle the thread still starts and ends at once, so `done` is called all the
    // same.
    Start(idle, std::move(progress), std::move(done), owner, after);
    return true;
}

template <class Rename>
void CReports::RenameInSelections(Rename rename) {
    CDeferredCalls after;
    std::lock_guard lock(m_lock);
    bool any = false;
    // `rename` tells whether it changed the selection. A running build goes on with the selection
    // copied at its start.
    for (const auto& report : m_reports) {
        if (!rename(report->m_selection)) continue;
        BroadcastAfter(*report, kChanged, after);
        any = true;
    }
    if (any) SaveAfter(after);
}

void CReports::RenameUser(const std::string& oldName, const std::string& newName) {
    RenameInSelections([&](CUsersAndGroups& users) { return users.RenameUser(oldName, newName); });
}

void CReports::RenameGroup(const std::string& oldName, const std::string& newName) {
    RenameInSelections([&](CUsersAndGroups& users) { return users.RenameGroup(oldName, newName); });
}
