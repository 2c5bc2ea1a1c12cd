/*
 * Converts a scope's lease length to seconds and moves the scope through an archive together with
 * its exclusions, reservations and options. Store and load share one field order, and the schema
 * number lets the loader accept streams that lack the later additions.
 */
#include "shared/DHCPScope.h"

#include "shared/DHCPRequest.h"

IMPLEMENT_SERIAL(CDHCPScope, CDVObject, 1)

uint32_t CDHCPScope::GetLeaseTime() const {
    if (m_unlimitedLease) return CDHCPRequest::kUnlimitedLease;
    // 1 day, 2 hours and 30 minutes give 86400 + 7200 + 1800 = 95400.
    return static_cast<uint32_t>(m_leaseDays) * 86400 + static_cast<uint32_t>(m_leaseHours) * 3600 +
           static_cast<uint32_t>(m_leaseMinutes) * 60;
}

void CDHCPScope::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_name << m_description << m_enabled << m_firstAddress << m_lastAddress
           << m_subnetMask << m_unlimitedLease << m_leaseDays << m_leaseHours << m_leaseMinutes
           << m_offerDnsServer;
        SerializeIpMaskList(m_exclusions.get(), ar);
        ar << static_cast<int32_t>(m_reservations.size());
        for (auto& reservation : m_reservations)
            reservation->Serialize(ar);
        m_options.Serialize(ar);
        return;
    }
    uint32_t schema;
    int32_t count;
    ar >> schema >> m_name >> m_description >> m_enabled >> m_firstAddress >> m_lastAddress >> m_subnetMask >>
        m_unlimitedLease >> m_leaseDays >> m_leaseHours >> m_leaseMinutes;
    // A schema 1 stream has no such value, so the object keeps the one it had; reading it
    // regardless would shift the fields after it.
    if (schema >= 2) ar >> m_offerDnsServer;
    SerializeIpMaskList(m_exclusions.get(), ar);
    ar >> count;
    m_reservations.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto reservation = std::make_unique<CDHCPReservation>();
        reservation->Serialize(ar);
        m_reservations.push_back(std::move(reservation));
    }
    if (schema >= 3) m_options.Serialize(ar);
}
