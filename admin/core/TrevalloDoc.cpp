/*
 * Asks the views whether the program may close, and publishes the window title.
 */
#include "admin/core/TrevalloDoc.h"

#include "admin/core/TrevalloStrings.h"

bool CTrevalloDoc::QueryClose() {
    // Starts from yes, so a view only has to object, and must do so during the call.
    m_mayClose = true;
    UpdateAllViews(HINT_MAY_CLOSE);
    bool mayClose = m_mayClose;
    m_mayClose = true;
    return mayClose;
}

void CTrevalloDoc::SetTitle(const QString& title) {
    m_title = title.isEmpty() ? QString::fromLatin1(trevallo::kNotConnected) : title;
    emit titleChanged(m_title);
}
