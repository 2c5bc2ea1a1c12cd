/*
 * Keeps one process-wide map from id to text behind a reader-writer lock, so look-ups run side by
 * side and only registration shuts them out.
 */
#include "platform/StringTable.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {
std::unordered_map<uint32_t, std::string>& Table() {
    static std::unordered_map<uint32_t, std::string> table;
    return table;
}
std::shared_mutex& TableLock() {
    static std::shared_mutex lock;
    return lock;
}
}  // namespace

void RegisterStrings(const StringTableEntry* entries, size_t count) {
    std::unique_lock lock(TableLock());
    for (size_t i = 0; i < count; ++i)
        Table()[entries[i].id] = entries[i].text;
}

std::string LoadString(uint32_t id) {
    std::shared_lock lock(TableLock());
    auto it = Table().find(id);
    // Copied while the lock is held, as a later registration may replace the text.
    return it == Table().end() ? std::string() : it->second;
}
