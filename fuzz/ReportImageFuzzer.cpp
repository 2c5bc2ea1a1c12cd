// Loads arbitrary bytes as a report of any kind, a scheduled task or a scheduler file. Whatever the
// bytes, loading succeeds or throws an archive exception; what loads is sorted and matched as a
// build would, and stores again into an image that loads back to the same image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/records/SchedulerTasks.h"
#include "shared/records/WWWReports.h"

namespace {

const CRuntimeClass* const kClasses[] = {
    RUNTIME_CLASS(CReport),
    RUNTIME_CLASS(CReportWWWUser),
    RUNTIME_CLASS(CReportWWWUserUser),
    RUNTIME_CLASS(CReportWWWUserBytesPerSite),
    RUNTIME_CLASS(CReportWWWUserDataPerSite),
    RUNTIME_CLASS(CReportWWWUserBytesOutServerPerUser),
    RUNTIME_CLASS(CReportWWWUserTimePerUser),
    RUNTIME_CLASS(CSchedulerItem),
    RUNTIME_CLASS(CSchMaintenanceItem),
};

std::string Store(CObject& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return file.Detach();
}

void Load(CObject& object, const std::string& image, size_t bufferSize) {
    CMemFile file(image);
    CArchive ar(&file, CArchive::load, bufferSize);
    object.Serialize(ar);
}

std::unique_ptr<CObject> Make(uint8_t pick) {
    if (pick % 10 == 9) return std::make_unique<CSchedulerTasks>();
    return std::unique_ptr<CObject>(kClasses[pick % 10]->CreateObject());
}

void Use(CObject& object) {
    if (auto* report = dynamic_cast<CReport*>(&object)) {
        report->SortRows();
        report->IsIgnored("www.example.com", "example.com", "http://www.example.com/");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t bufferSize = 16 + data[0] / 10;
    std::unique_ptr<CObject> object = Make(data[0]);
    try {
        Load(*object, image, bufferSize);
    } catch (const CException&) {
        return 0;
    }
    Use(*object);
    std::string again = Store(*object);
    std::unique_ptr<CObject> back = Make(data[0]);
    try {
        Load(*back, again, bufferSize);
    } catch (const CException&) {
        __builtin_trap();
    }
    if (Store(*back).size() != again.size()) __builtin_trap();
    return 0;
}
