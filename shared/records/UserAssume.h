// A machine (an address, a computer name or an address range) and a weekly time window during which
// a connection from that machine is taken to be the user who holds this entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/records/DVObject.h"

class CUserAssume : public CDVObject {
    DECLARE_SERIAL(CUserAssume)
  public:
    static constexpr uint32_t kSchema = 2;
    static constexpr int kDays = 7;

    CUserAssume();
    CUserAssume(const CUserAssume& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    // Whether the entry names the client: its exact address text, the name of its DHCP lease
    // (ignoring case; empty when it has none), or an address inside the range.
    bool ClaimsMachine(std::string_view address, std::string_view leaseName) const;
    // Whether `now` (local time) lies in the entry's window on its weekday.
    bool CoversTime(CTime now) const;

    std::string m_machine;
    std::string m_lastAddress;
    CTime m_start;  // only the hour and minute count
    CTime m_end;
    int32_t m_weekdays[kDays];  // Sunday first
};
