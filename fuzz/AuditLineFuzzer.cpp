// Reads arbitrary bytes as an audit file. Whatever the bytes, reading ends; every record lands in
// exactly one group, a group holds one number, and no record has more than ten further fields.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/records/LogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/auditfuzz.XXXXXX";
        if (!mkdtemp(pattern)) abort();
        return std::string(pattern);
    }();
    FILE* out = std::fopen((folder + "/a.log").c_str(), "wb");
    if (!out) abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    CLogFile file(folder, "a");
    if (!file.OpenForRead()) abort();
    file.ReadAll();
    for (const auto& group : file.GetRecordLists()) {
        if (group.empty()) abort();
        for (const CLogRecord* record : group) {
            if (record->m_number != group.front()->m_number) abort();
            if (record->GetFieldCount() > static_cast<int>(CLogRecord::kMaxFields)) abort();
        }
    }
    return 0;
}
