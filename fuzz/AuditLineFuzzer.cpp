// Reads arbitrary bytes as an audit file as the reports do. Whatever the bytes, reading ends; every
// record lands in exactly one group, no record has more than ten further fields, and no line
// longer than the limit becomes a record.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/reports/AuditHistory.h"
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
    std::atomic<bool> cancelled{false};
    WebNames names{{"HTTP Proxy"}, {}};
    size_t records = 0, grouped = 0;
    auto seen = [&](const CLogRecord& record) {
        ++records;
        if (record.GetFieldCount() > static_cast<int>(CLogRecord::kMaxFields)) abort();
        for (int n = 0; n < record.GetFieldCount(); ++n)
            if (record.GetField(n).size() > CLogFile::kMaxLineBytes) abort();
    };
    auto closed = [&](const AuditGroup& group) {
        if (group.records == 0 || group.start > group.end) abort();
        grouped += group.records;
    };
    if (!CAuditHistory(names, cancelled).Read(file, seen, closed) || grouped != records) abort();
    return 0;
}
