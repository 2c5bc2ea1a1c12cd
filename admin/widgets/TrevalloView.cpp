/*
 * Ties a view to its document's hints and to the notices that an item of its engine is going.
 */
#include "admin/widgets/TrevalloView.h"

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"

CDVTrevalloView::CDVTrevalloView(const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_item(context.item), m_connection(context.connection) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    if (m_context.document)
        connect(m_context.document, &CTrevalloDoc::updated, this,
                [this](int32_t hint, const CUpdateHint& data) { OnUpdate(hint, data); });
    // Told for every item below a going one too.
    if (CServerConnection* connection = m_item ? m_item->Connection() : nullptr)
        connect(connection, &CServerConnection::itemGoing, this, [this](CDVMachineItem* item) {
            if (item != m_item) return;
            // Cleared before the call, so an OnItemGoing override already sees a null Item().
            m_item = nullptr;
            OnItemGoing();
        });
}

CServerConnection* CDVTrevalloView::Connection() const {
    // The QPointer turns null when the connection is deleted; m_context.connection stays a raw
    // pointer, so it is not used here.
    return m_connection.data();
}
