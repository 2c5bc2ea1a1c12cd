/*
 * Runs a list of reports one after another on a background thread. Run checks for shutdown or
 * cancellation before a report begins, and Compute feeds the covered users' audit files to one
 * CWWWUsage. The callbacks fire on the background thread too, so a receiver has to pass the work
 * on itself.
 */
#include "engine/reports/ReportThread.h"

#include <algorithm>
#include <unordered_set>

#include "engine/reports/ReportsContext.h"
#include "engine/reports/WWWUsage.h"
#include "platform/Format.h"
#include "shared/records/LogFile.h"

CReportThread::CReportThread(IReportsContext& context, std::vector<std::unique_ptr<CReport>> copies,
                             Result result, Progress progress, End end)
    : m_context(context),
      m_copies(std::move(copies)),
      m_result(std::move(result)),
      m_progress(std::move(progress)),
      m_end(std::move(end)) {
    m_thread = std::thread([this] { Run(); });
}

CReportThread::~CReportThread() {
    Join();
}

void CReportThread::Join() {
    Cancel();
    // The check lets the destructor follow an earlier Join; joining a thread twice would throw.
    if (m_thread.joinable()) m_thread.join();
}

std::vector<std::string> CReportThread::CoveredUsers(IReportsContext& context,
                                                     const CUsersAndGroups& selection) {
    std::vector<std::string> users;
    if (selection.m_everyone) {
        users = context.UserNames();
    } else {
        users = selection.m_users.GetNames();
        for (const std::string& group : selection.m_groups.GetNames())
            for (std::string& member : context.GroupMembers(group))
                users.push_back(std::move(member));
    }
    // User IDs differ by case ("Bob" and "bob" are two users): only the very same name is skipped.
    std::unordered_set<std::string> seen;
    // The first mention stays: users "ann" and "bob" with a group of "bob" and "cy" give ann, bob,
    // cy.
    std::erase_if(users, [&](const std::string& user) { return !seen.insert(user).second; });
    return users;
}

void CReportThread::Compute(IReportsContext& context, const WebNames& names, CReport& report,
                            const std::atomic<bool>& cancelled) {
    CWWWUsage usage(report, names, cancelled);
    std::string folder = context.AuditFolder();
    uint64_t skipped = 0;
    for (const std::string& user : CoveredUsers(context, report.m_selection)) {
        if (cancelled || context.IsShuttingDown()) break;
        CLogFile file(folder, user);
        if (!file.OpenForRead()) continue;
        usage.AddUser(user, file);
        skipped += file.GetSkippedLines();
    }
    // Reached after a cancelled loop too, so a report broken off midway is still finished from the
    // users read so far.
    usage.Finish();
    if (skipped > 0)
        context.Log(Format("Report \"%s\": %llu audit lines longer than %zu bytes were skipped",
                           report.m_name.c_str(), static_cast<unsigned long long>(skipped),
                           CLogFile::kMaxLineBytes));
}

void CReportThread::Run() {
    WebNames names = m_context.GetWebNames();
    for (auto& report : m_copies) {
        if (m_context.IsShuttingDown()) m_cancelled = true;
        uint32_t id = report->GetId();
        if (m_cancelled) {
            // A report not begun still gets its answer, with null, so the receiver can end its
            // wait for it.
            m_result(id, nullptr);
            continue;
        }
        if (m_progress) m_progress(report->m_name);
        Compute(m_context, names, *report, m_cancelled);
        m_result(id, std::move(report));
    }
    if (m_end) m_end(m_cancelled);
    // Set last, so that whoever sees it true knows the callbacks have returned and Join waits just
    // for the thread to exit.
    m_finished = true;
}
