// One row of a report: a site key or a user name with its sessions, estimated seconds, the four byte
// counts of its Traffic events and its banned and bypass counts. Counters stop at 2^32-1 instead of
// wrapping, since the image keeps 32 bits and a wrapped count would rank a busy site last.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CReportCell : public CDVObject {
    DECLARE_SERIAL(CReportCell)
  public:
    static constexpr uint32_t kSchema = 1;

    CReportCell() = default;
    explicit CReportCell(std::string label) : m_label(std::move(label)) {}
    CReportCell(const CReportCell& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    void AddSessions(uint64_t n) { Add(m_sessions, n); }
    void AddSeconds(uint64_t n) { Add(m_seconds, n); }
    void AddTraffic(uint64_t outToClient, uint64_t inFromClient, uint64_t outToServer, uint64_t inFromServer);
    void AddBannedAccess() { Add(m_bannedAccesses, 1); }
    void AddBypass() { Add(m_bypasses, 1); }

    // Adds with saturation at 2^32-1.
    static void Add(uint32_t& counter, uint64_t n);

    uint32_t m_runtime = 0;  // not stored
    std::string m_label;
    uint32_t m_sessions = 0;
    uint32_t m_seconds = 0;
    uint32_t m_bytesOutToClient = 0;
    uint32_t m_bytesInFromClient = 0;
    uint32_t m_bytesOutToServer = 0;
    uint32_t m_bytesInFromServer = 0;
    uint32_t m_bannedAccesses = 0;
    uint32_t m_bypasses = 0;
};
