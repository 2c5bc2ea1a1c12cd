// One user's audit file read as the reports need it: record by record, each group (the records of
// one connection number, in order of first appearance; a "First Event" line starts new groups, as
// a new engine run numbers from 1 again) summed up as it is read and handed on once closed.
//
// The memory stays bounded whatever the file holds: lines too long for any record are skipped by
// the file, and the groups still open hold at most kMaxOpenBytes. Past that the oldest open group
// is closed early; a later record of its number then begins a new group. In a real file that takes
// a connection outliving tens of thousands of the same user's later connections.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

#include "engine/reports/AuditGroup.h"

class CLogFile;

class CAuditHistory {
  public:
    static constexpr size_t kMaxOpenBytes = 16 * 1024 * 1024;

    using RecordSeen = std::function<void(const CLogRecord& record)>;
    using GroupClosed = std::function<void(const AuditGroup& group)>;

    CAuditHistory(const WebNames& names, const std::atomic<bool>& cancelled)
        : m_names(names), m_cancelled(cancelled) {}

    // Reads the open file to its end: every record to `seen` as it comes, every group to `closed`
    // in order of first appearance. False when cancelled first (the groups still open are dropped).
    bool Read(CLogFile& file, const RecordSeen& seen, const GroupClosed& closed);

  private:
    struct Open {
        int32_t number;
        AuditGroup group;
        size_t bytes = 0;  // what it holds, as counted in m_openBytes
    };

    Open& GroupOf(int32_t number);
    void CloseFirst(const GroupClosed& closed);

    const WebNames& m_names;
    const std::atomic<bool>& m_cancelled;
    std::deque<Open> m_open;
    std::unordered_map<int32_t, uint64_t> m_serialOf;  // number -> serial of its open group
    uint64_t m_firstSerial = 0;                        // serial of m_open.front()
    size_t m_openBytes = 0;
};
