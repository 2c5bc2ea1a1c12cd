/*
 * Passes help requests to the viewer, using the help id itself as context when no mapping is set.
 */
#include "ui/core/HelpSeam.h"

bool CHelpSeam::ShowTopic(int64_t helpId) const {
    int64_t context = m_contextOf ? m_contextOf(helpId) : helpId;
    if (!m_viewer || helpId == 0 || context < 0) return false;
    Show(Request::kContext, context);
    return true;
}

void CHelpSeam::Show(Request request, int64_t context) const {
    if (m_viewer) m_viewer(request, context);
}
