#include "admin/widgets/TrevalloView.h"

#include "admin/core/TrevalloDoc.h"

CDVTrevalloView::CDVTrevalloView(const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    if (m_context.document)
        connect(m_context.document, &CTrevalloDoc::updated, this,
                [this](int32_t hint, const CUpdateHint& data) { OnUpdate(hint, data); });
}
