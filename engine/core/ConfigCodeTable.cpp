/*
 * Keeps one handler per request code in a map; lookups give a pointer into that map.
 */
#include "engine/core/ConfigCodeTable.h"

#include <utility>

void CConfigCodeTable::Register(int32_t code, Handler handler) {
    m_handlers[code] = std::move(handler);
}

const CConfigCodeTable::Handler* CConfigCodeTable::Find(int32_t code) const {
    auto it = m_handlers.find(code);
    return it == m_handlers.end() ? nullptr : &it->second;
}
