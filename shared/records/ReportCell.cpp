/*
 * Accumulates one row's counters and moves them through an archive; storing and loading must list
 * the fields in the same order.
 */
#include "shared/records/ReportCell.h"

#include <algorithm>

IMPLEMENT_SERIAL(CReportCell, CDVObject, 1)

void CReportCell::Add(uint32_t& counter, uint64_t n) {
    // The sum is formed in 64 bits before it is capped: 4294967290 plus 10 gives 4294967295, where
    // 32 bits would wrap to 4.
    counter = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{counter} + n, UINT32_MAX));
}

void CReportCell::AddTraffic(uint64_t outToClient, uint64_t inFromClient, uint64_t outToServer,
                             uint64_t inFromServer) {
    Add(m_bytesOutToClient, outToClient);
    Add(m_bytesInFromClient, inFromClient);
    Add(m_bytesOutToServer, outToServer);
    Add(m_bytesInFromServer, inFromServer);
}

void CReportCell::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_label << m_sessions << m_seconds << m_bytesOutToClient << m_bytesInFromClient
           << m_bytesOutToServer << m_bytesInFromServer << m_bannedAccesses << m_bypasses;
        return;
    }
    uint32_t schema;
    ar >> schema >> m_label >> m_sessions >> m_seconds >> m_bytesOutToClient >> m_bytesInFromClient >>
        m_bytesOutToServer >> m_bytesInFromServer >> m_bannedAccesses >> m_bypasses;
    // The image lacks this field, so it is cleared lest a reused row keep its old value.
    m_runtime = 0;
}
