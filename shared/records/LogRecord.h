// One line of a log or audit file read back: its time, client, user, number, event and the further
// tab-separated fields of its detail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Time.h"

class CLogRecord {
  public:
    static constexpr size_t kMaxFields = 10;

    // The line without its newline. Fields a short line lacks stay empty or 0.
    void Parse(std::string_view line);

    // The index-th further field; empty outside 0 to count-1.
    const std::string& GetField(int index) const;
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }

    CTime m_time;  // local
    std::string m_client;
    std::string m_user;
    int32_t m_number = 0;
    uint32_t m_event = 0;
    std::vector<std::string> m_fields;  // the non-empty fields after the event, detail included
};
