/*
 * Appends audit and log entries to files that are opened at their first write and then kept in two
 * maps, one per folder. Both kinds of write meet in Write, which fills in a missing user, then
 * finds or opens the file and writes under one lock. Deletion takes the same lock, so no entry is
 * written while files are being closed and removed.
 */
#include "engine/core/LogManager.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Paths.h"

namespace {
// A starting size for both maps, not a limit on open files.
constexpr size_t kMapBuckets = 2311;
}  // namespace

CLogManager::CLogManager(const std::string& dataFolder, AssumedUser assumedUser, Clock clock)
    : m_auditFiles(kMapBuckets),
      m_logFiles(kMapBuckets),
      m_auditFolder(dataFolder + "/Audit"),
      m_logsFolder(dataFolder + "/Logs"),
      m_assumedUser(std::move(assumedUser)),
      m_clock(std::move(clock)) {
    std::string ignored;  // a folder that cannot be made shows as files that do not open
    paths::MakeDirs(m_auditFolder, ignored);
    paths::MakeDirs(m_logsFolder, ignored);
}

CLogManager::~CLogManager() = default;

void CLogManager::WriteAudit(const std::string& user, const std::string& client, uint32_t number,
                             uint32_t event, const std::string& detail) {
    // The user is passed twice, as file name and as user field. Write may replace an empty field,
    // but the file name stays as given.
    Write(m_auditFiles, m_auditFolder, user, user, client, number, event, detail);
}

void CLogManager::WriteLog(const std::string& name, const std::string& client, uint32_t number,
                           uint32_t event, const std::string& detail) {
    Write(m_logFiles, m_logsFolder, name, std::string(), client, number, event, detail);
}

void CLogManager::Write(FileMap& files, const std::string& folder, const std::string& name, std::string user,
                        const std::string& client, uint32_t number, uint32_t event,
                        const std::string& detail) {
    // Asked before the lock: the user database takes its own lock, and holds it while it logs.
    if (user.empty() && !client.empty() && m_assumedUser) user = m_assumedUser(client);
    CTime now = m_clock();
    CSingleLock lock(&m_lock, TRUE);
    // The pointer belongs to the map and is good only while the lock is held, since a deletion
    // clears the map.
    if (CLogFile* file = OpenForAppend(files, folder, name))
        file->Write(now, client, user, number, event, detail);
}

CLogFile* CLogManager::OpenForAppend(FileMap& files, const std::string& folder, const std::string& name) {
    auto it = files.find(name);
    if (it != files.end()) return it->second.get();
    auto file = std::make_unique<CLogFile>(folder, name);
    if (!file->OpenForAppend()) return nullptr;  // dropped; the next write tries again
    return files.emplace(name, std::move(file)).first->second.get();
}

// Takes no lock and leaves the maps alone: the reader gets an object of its own, apart from the
// one used for appending.
std::unique_ptr<CLogFile> CLogManager::OpenForRead(const std::string& folder, const std::string& name) const {
    auto file = std::make_unique<CLogFile>(folder, name);
    if (!file->OpenForRead()) return nullptr;
    return file;
}

void CLogManager::DeleteUserLogs(const std::function<bool(const std::string& user)>& applies) {
    DeleteLogs(m_auditFiles, m_auditFolder, applies);
}

void CLogManager::DeleteServerLogs() {
    DeleteLogs(m_logFiles, m_logsFolder, [](const std::string&) { return true; });
}

void CLogManager::DeleteLogs(FileMap& files, const std::string& folder,
                             const std::function<bool(const std::string& name)>& applies) {
    CSingleLock lock(&m_lock, TRUE);
    // Files that `applies` does not select are closed too; their next write opens them again.
    files.clear();
    std::error_code ec;
    // Paths are collected first because removing files during the iteration could change what it
    // visits. `applies` runs with the lock held, so it must not wait for a lock that another
    // thread holds while logging.
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name;
        if (entry.is_regular_file(ec) && CLogFile::NameOfFile(entry.path().filename().string(), name) &&
            applies(name))
            doomed.push_back(entry.path());
    }
    for (const auto& path : doomed)
        std::filesystem::remove(path, ec);
}
