/*
 * Stores a scope, turns its lease parts into seconds and checks its values. GetLeaseTime adds in
 * 32 bits and relies on the limits that IsValid tests.
 */
#include "shared/records/DHCPScope.h"

#include "shared/records/DHCPRequest.h"
#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CDHCPScope, CDVObject, 1)

uint32_t CDHCPScope::GetLeaseTime() const {
    if (m_unlimitedLease) return CDHCPRequest::kUnlimitedLease;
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
        ar.WriteEmbeddedArray(m_reservations);
        m_options.Serialize(ar);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_name >> m_description >> m_enabled >> m_firstAddress >> m_lastAddress >> m_subnetMask >>
        m_unlimitedLease >> m_leaseDays >> m_leaseHours >> m_leaseMinutes;
    // Later fields are read by schema; for a lower one the member keeps the value it had.
    if (schema >= 2) ar >> m_offerDnsServer;
    SerializeIpMaskList(m_exclusions.get(), ar);
    ar.ReadEmbeddedArray(m_reservations);
    if (schema >= 3) m_options.Serialize(ar);
}

bool CDHCPScope::IsValid() const {
    if (!IsDottedOrEmpty(m_firstAddress) || !IsDottedOrEmpty(m_lastAddress) || !IsDottedOrEmpty(m_subnetMask))
        return false;
    uint32_t first, last;
    // The order counts only when both ends parse, so a scope with one end still empty passes.
    if (ParseDottedAddress(m_firstAddress, first) && ParseDottedAddress(m_lastAddress, last) && first > last)
        return false;
    // Must precede the unsigned casts, which would turn -1 into a huge number.
    if (m_leaseDays < 0 || m_leaseHours < 0 || m_leaseMinutes < 0) return false;
    // In 64 bits the sum cannot wrap: 50000 days make 4320000000 seconds and are refused, while 32
    // bits would leave 25032704 and pass.
    uint64_t lease = static_cast<uint64_t>(m_leaseDays) * 86400 + static_cast<uint64_t>(m_leaseHours) * 3600 +
                     static_cast<uint64_t>(m_leaseMinutes) * 60;
    // Strictly less, because the top value itself means unlimited.
    return lease < CDHCPRequest::kUnlimitedLease;
}
