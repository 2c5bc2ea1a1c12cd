// The only writer of the engine's log files: one audit file per user in "Audit" and one file per log
// name in "Logs", both inside the data folder. Files stay open for appending from their first write
// until the manager is deleted or the deletion operations close them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/Sync.h"
#include "platform/Time.h"
#include "shared/records/LogFile.h"

class CLogManager {
  public:
    // The user the user database assumes for a client address; empty when none.
    using AssumedUser = std::function<std::string(const std::string& client)>;
    using Clock = std::function<CTime()>;

    // Creates both folders with every missing folder above them.
    explicit CLogManager(const std::string& dataFolder, AssumedUser assumedUser = {},
                         Clock clock = CTime::GetCurrentTime);
    ~CLogManager();
    CLogManager(const CLogManager&) = delete;
    CLogManager& operator=(const CLogManager&) = delete;

    void WriteAudit(const std::string& user, const std::string& client, uint32_t number, uint32_t event,
                    const std::string& detail);
    // The user field is the one assumed for the client.
    void WriteLog(const std::string& name, const std::string& client, uint32_t number, uint32_t event,
                  const std::string& detail);

    // A file of `folder` opened for reading, owned by the caller; null when it does not open.
    std::unique_ptr<CLogFile> OpenForRead(const std::string& folder, const std::string& name) const;
    // Closes every audit file, then deletes the audit files of the users `applies` selects.
    void DeleteUserLogs(const std::function<bool(const std::string& user)>& applies);
    // Closes and deletes every file of "Logs".
    void DeleteServerLogs();

    const std::string& AuditFolder() const { return m_auditFolder; }
    const std::string& LogsFolder() const { return m_logsFolder; }

  private:
    using FileMap = std::unordered_map<std::string, std::unique_ptr<CLogFile>>;

    void Write(FileMap& files, const std::string& folder, const std::string& name, std::string user,
               const std::string& client, uint32_t number, uint32_t event, const std::string& detail);
    CLogFile* OpenForAppend(FileMap& files, const std::string& folder, const std::string& name);
    // Closes the files of `files`, then deletes each "*.log" of `folder` whose name `applies` selects.
    void DeleteLogs(FileMap& files, const std::string& folder,
                    const std::function<bool(const std::string& name)>& applies);

    CCriticalSection m_lock;
    FileMap m_auditFiles;
    FileMap m_logFiles;
    std::string m_auditFolder;
    std::string m_logsFolder;
    AssumedUser m_assumedUser;
    Clock m_clock;
};
