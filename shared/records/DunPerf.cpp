/*
 * Starts a traffic sample with both times equal and moves it through an archive, followed by the
 * embedded statistics record.
 */
#include "shared/records/DunPerf.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CDunPerf, CDVObject, 1)

CDunPerf::CDunPerf() : m_connectTime(CTime::GetCurrentTime()), m_sampleTime(m_connectTime) {}

void CDunPerf::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_bytesReceived, m_bytesSent, m_connectSpeed, m_connectTime, m_sampleTime,
             m_connectionName);
    // A schema 1 image has no route age; the reset keeps a reused object from showing its previous
    // one.
    if (schema >= 2)
        Exchange(ar, m_routeAge);
    else
        m_routeAge = 0;
    // Embedded with its whole image, base included, and no class tag.
    if (ar.IsStoring())
        m_icsStats.Serialize(ar);
    else
        ar.LoadObject(m_icsStats);
}
