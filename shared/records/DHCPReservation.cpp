/*
 * Stores a reserved address, its client key and its options, and checks the form of the address.
 */
#include "shared/records/DHCPReservation.h"

#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CDHCPReservation, CDVObject, 1)

void CDHCPReservation::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_address << m_matchByName << m_clientKey;
        m_options.Serialize(ar);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_address >> m_matchByName >> m_clientKey;
    // A schema 1 image ends before the options; reading on would take bytes of what follows.
    if (schema >= 2) m_options.Serialize(ar);
}

bool CDHCPReservation::IsValid() const {
    return IsDottedOrEmpty(m_address);
}
