/*
 * Logs once per object, and only when enabled, so a service enabled later is still reported; Start
 * then stops it and returns FALSE.
 */
#include "engine/services/DormantService.h"

#include "platform/Format.h"

BOOL CDormantService::Start() {
    if (m_proxy.m_enabled && !m_reported) {
        m_reported = true;
        m_context.log.ReportError(
            0, 0,
            Format("%s (%s, port %d) is not started: this engine does not serve its "
                   "protocol yet.",
                   m_proxy.m_name.c_str(), m_proxy.GetRuntimeClass()->m_lpszClassName, m_proxy.m_port));
    }
    Stop();
    return FALSE;
}
