/*
 * Stores and loads one dialer notice behind the record base's prefix, with a schema number and
 * five values moved by a single Exchange call whose argument order is the image layout in both
 * directions.
 */
#include "shared/records/DialerState.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CDialerState, CDVObject, 1)

CDialerState::CDialerState(int32_t state, int32_t error, std::string stateText, std::string errorText,
                           std::string connectionName)
    : m_state(state),
      m_error(error),
      m_stateText(std::move(stateText)),
      m_errorText(std::move(errorText)),
      m_connectionName(std::move(connectionName)) {}

void CDialerState::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_state, m_error, m_stateText, m_errorText, m_connectionName);
}
