/*
 * Sorts interleaved records into groups by connection number and hands them on oldest first. Read
 * folds a record into the group GroupOf finds or opens, recounts that group's bytes, and lets
 * CloseFirst drain the front of the queue.
 */
#include "engine/reports/AuditHistory.h"

#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"

namespace {

// A group's share of the number map beside its own bytes.
constexpr size_t kMapEntryBytes = 64;

}  // namespace

CAuditHistory::Open& CAuditHistory::GroupOf(int32_t number) {
    // With m_firstSerial 10 and three groups open, a new number gets serial 13 and so index 3;
    // serials stay valid as the front is popped, where plain indexes would shift.
    auto [it, created] = m_serialOf.try_emplace(number, m_firstSerial + m_open.size());
    if (created) m_open.push_back(Open{number, AuditGroup()});
    return m_open[it->second - m_firstSerial];
}

void CAuditHistory::CloseFirst(const GroupClosed& closed) {
    Open& first = m_open.front();
    auto it = m_serialOf.find(first.number);
    if (it != m_serialOf.end() && it->second == m_firstSerial) m_serialOf.erase(it);
    m_openBytes -= first.bytes;
    closed(first.group);
    m_open.pop_front();
    ++m_firstSerial;
}

bool CAuditHistory::Read(CLogFile& file, const RecordSeen& seen, const GroupClosed& closed) {
    CLogRecord record;
    while (file.ReadRecord(record)) {
        if (m_cancelled.load(std::memory_order_relaxed)) return false;
        if (seen) seen(record);
        if (record.m_event == kLogFirstEvent)
            while (!m_open.empty())
                CloseFirst(closed);
        Open& open = GroupOf(record.m_number);
        open.group.Add(record, m_names);
        size_t bytes = sizeof(Open) + kMapEntryBytes + open.group.HeldBytes();
        m_openBytes += bytes - open.bytes;
        open.bytes = bytes;
        // `open` may be among the groups closed here, so it must not be used afterwards.
        while (m_openBytes > kMaxOpenBytes && m_open.size() > 1)
            CloseFirst(closed);
    }
    while (!m_open.empty())
        CloseFirst(closed);
    return !m_cancelled.load(std::memory_order_relaxed);
}
