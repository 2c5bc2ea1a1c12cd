/*
 * Moves a phone-book entry to and from an archive. One Exchange call serves both directions, so
 * the five strings must keep their order, or images already written would load into the wrong
 * fields.
 */
#include "shared/records/DodEntry.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CDodEntry, CDVObject, 1)

CDodEntry::CDodEntry(std::string entryName, std::string userName, std::string password, std::string domain,
                     std::string callbackNumber)
    : m_entryName(std::move(entryName)),
      m_userName(std::move(userName)),
      m_password(std::move(password)),
      m_domain(std::move(domain)),
      m_callbackNumber(std::move(callbackNumber)) {}

void CDodEntry::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_entryName, m_userName, m_password, m_domain, m_callbackNumber);
}
