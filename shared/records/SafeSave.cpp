#include "shared/records/SafeSave.h"

#include <mutex>

#include "platform/Format.h"

namespace safesave {
namespace {

constexpr size_t kMaxReportText = 1024;
constexpr char kBadArchiveText[] = "Bad archive renamed from \"%s\" to \"%s\".";
constexpr char kUsingBackupText[] = "Using backup archive for \"%s\" renamed from \"%s\"";

// Made on first use and never destroyed: the engine sets the hooks from the library's load, which
// may run before this file's static initialisers, and saves from its unload, after its destructors.
struct HookState {
    std::mutex lock;
    Hooks hooks;
};
HookState& State() {
    static HookState* state = new HookState;
    return *state;
}

Hooks CurrentHooks() {
    HookState& state = State();
    std::lock_guard lock(state.lock);
    return state.hooks;
}

void Report(uint32_t code, uint32_t detail, const std::string& text) {
    if (auto report = CurrentHooks().report) report(code, detail, text);
}

std::string Temp(const std::string& path) {
    return path + ".Temp";
}
std::string Backup(const std::string& path) {
    return path + ".Backup";
}
std::string Bad(const std::string& path) {
    return path + ".Bad";
}

int32_t FailureCause(const CException& e) {
    return e.m_cause ? e.m_cause : CFileException::genericException;
}

// A missing P beside a backup means a set-aside was cut short: the backup is the newest good image.
void RestoreMissingFile(const std::string& path) {
    if (CFile::Exists(path) || !CFile::Exists(Backup(path))) return;
    if (CFile::Rename(Backup(path), path) != 0) return;
    CFile::SyncFolderOf(path);
    Report(kLoadError, 0, Format(kUsingBackupText, path.c_str(), Backup(path).c_str()));
}

}  // namespace

void SetHooks(Hooks hooks) {
    HookState& state = State();
    std::lock_guard lock(state.lock);
    state.hooks = std::move(hooks);
}

std::string TempPath(const std::string& path) {
    CFile::Remove(Temp(path));
    return Temp(path);
}

void KeepBackup(const std::string& path) {
    if (!CFile::Exists(path)) return;  // keep whatever backup there is
    CFile::Remove(Backup(path));
    CFile::LinkOrCopy(path, Backup(path));
}

void FinishSave(CArchive& ar, CFile& file, const std::string& path) {
    ar.Close();
    file.Flush();
    file.Close();
    KeepBackup(path);
    if (int error = CFile::Rename(Temp(path), path)) CFileException::ThrowOsError(error, path);
    CFile::SyncFolderOf(path);
}

bool ReportFileException(const CException& e) {
    std::string text = e.GetErrorMessage().substr(0, kMaxReportText);
    auto cause = static_cast<uint32_t>(e.m_cause);
    Report(kSaveError, cause, text);
    if (dynamic_cast<const CFileException*>(&e) && e.m_cause == CFileException::diskFull) {
        if (auto diskFull = CurrentHooks().diskFull) diskFull();
        Report(kDiskFullError, cause, text);
    }
    return true;
}

bool UseBackup(bool failed, const std::string& path) {
    if (!failed) return false;
    CFile::Remove(Bad(path));
    CFile::Rename(path, Bad(path));
    Report(kLoadError, 0, Format(kBadArchiveText, path.c_str(), Bad(path).c_str()));
    CFile::Remove(path);
    if (CFile::Rename(Backup(path), path) != 0) return false;
    CFile::SyncFolderOf(path);
    Report(kLoadError, 0, Format(kUsingBackupText, path.c_str(), Backup(path).c_str()));
    return true;
}

bool Save(const std::string& path, const std::function<void(CArchive&)>& write, int32_t* cause) {
    if (cause) *cause = 0;
    std::string temp = TempPath(path);
    CFile file;
    try {
        CFileException openError(CFileException::none, 0, temp);
        // A save that cannot even start is a failure the host must hear of.
        if (!file.Open(temp, CFile::modeCreate | CFile::modeWrite, &openError)) throw openError;
        CArchive ar(&file, CArchive::store);
        write(ar);
        FinishSave(ar, file, path);
        return true;
    } catch (const CException& e) {
        file.Abort();
        CFile::Remove(temp);  // frees the space a full disk needs back
        ReportFileException(e);
        if (cause) *cause = FailureCause(e);
        return false;
    }
}

bool Save(CObject& object, const std::string& path, int32_t* cause) {
    return Save(
        path, [&](CArchive& ar) { object.Serialize(ar); }, cause);
}

bool Load(const std::string& path, const std::function<void(CArchive&)>& read, int32_t* cause) {
    for (;;) {
        if (cause) *cause = 0;
        RestoreMissingFile(path);
        CFile file;
        CFileException openError(CFileException::none, 0, path);
        if (!file.Open(path, CFile::modeRead, &openError)) {
            // No file is a normal first start; a file that is there but cannot be opened is not.
            if (openError.m_cause != CFileException::fileNotFound) {
                Report(kLoadError, static_cast<uint32_t>(openError.m_cause), openError.GetErrorMessage());
                if (cause) *cause = openError.m_cause;
            }
            return false;
        }
        int32_t failure;
        try {
            CArchive ar(&file, CArchive::load);
            read(ar);
            return true;
        } catch (const CException& e) {
            ReportFileException(e);
            failure = FailureCause(e);
        }
        file.Abort();
        if (cause) *cause = failure;
        if (!UseBackup(true, path)) return false;
    }
}

bool Load(CObject& object, const std::string& path, int32_t* cause) {
    return Load(
        path, [&](CArchive& ar) { ar.LoadObject(object); }, cause);
}

}  // namespace safesave
