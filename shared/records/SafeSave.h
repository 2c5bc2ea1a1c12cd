// Safe saving of data files. A data file P has three companions: P.Temp (being written), P.Backup
// (the previous good file) and P.Bad (a file that failed to load). At every instant one complete
// image lies on disk under P or, briefly while a bad file is set aside, under P.Backup: the new image
// is written and synced as P.Temp, the old P gains the name P.Backup while keeping its own, and
// P.Temp then replaces P in one rename.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Archive.h"
#include "platform/File.h"

namespace safesave {

// Error codes of the host's error callback.
constexpr uint32_t kLoadError = 1;       // a data file could not be loaded or was replaced by its backup
constexpr uint32_t kSaveError = 9;       // a file error while saving (detail: the cause)
constexpr uint32_t kDiskFullError = 10;  // the same, reported again after the disk-full recovery

struct Hooks {
    // (code, detail, text); reports are dropped while it is empty.
    std::function<void(uint32_t code, uint32_t detail, const std::string& text)> report;
    // Runs on a full disk, before the second report: cancels scheduled and prefetch requests.
    std::function<void()> diskFull;
};
void SetHooks(Hooks hooks);

// Deletes any P.Temp and returns that name.
std::string TempPath(const std::string& path);
// Gives the current P the second name P.Backup (replacing the old backup); P itself stays.
void KeepBackup(const std::string& path);
// Closes the archive, syncs and closes the file written as P.Temp, keeps the backup and moves
// P.Temp over P. Throws CFileException when P could not be replaced.
void FinishSave(CArchive& ar, CFile& file, const std::string& path);
// Reports the exception's message with code 9 and its cause; on a full disk runs the hook and
// reports again with code 10. Returns true.
bool ReportFileException(const CException& e);
// After a failed load (`failed`): sets P aside as P.Bad and moves P.Backup in its place, reporting
// both steps. True when the backup now lies at P.
bool UseBackup(bool failed, const std::string& path);

// The whole save: true on success. On failure P and P.Backup are as they were, the error is
// reported and its cause stored in *cause (0 on success).
bool Save(const std::string& path, const std::function<void(CArchive&)>& write, int32_t* cause = nullptr);
bool Save(CObject& object, const std::string& path, int32_t* cause = nullptr);
// The whole load: reads P, and when P is bad or missing, its backup. True when an image was read;
// false when there was none or none could be read (*cause says which: 0 when no file existed).
// `read` must replace what an earlier, failed attempt left behind.
bool Load(const std::string& path, const std::function<void(CArchive&)>& read, int32_t* cause = nullptr);
bool Load(CObject& object, const std::string& path, int32_t* cause = nullptr);

}  // namespace safesave
