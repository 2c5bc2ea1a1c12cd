#include "admin/widgets/FormView.h"

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/CommandIds.h"

CDVFormView::CDVFormView(const ViewContext& context, int32_t helpId)
    : CDVTrevalloView(context), m_helpId(helpId) {
    // The item's refresh answers into the subclass's handlers: it waits until the subclass is built.
    QMetaObject::invokeMethod(this, &CDVFormView::InitialUpdate, Qt::QueuedConnection);
}

void CDVFormView::InitialUpdate() {
    if (Item()) Item()->Refresh();
    if (m_form) m_form->Request();
}

bool CDVFormView::TakesCommand(int32_t command) const {
    return command == cmd::kHelpSelected;
}

void CDVFormView::UseSettings(int32_t readCode, int32_t writeCode, int32_t replyCode,
                              std::vector<FormSetting> settings) {
    m_form = new CSettingsForm(Connection(), readCode, writeCode, replyCode, std::move(settings), this);
    // Every child waits, not only the bound fields: the buttons act on values not yet shown.
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(false);
    m_binder = new CFormBinder(m_form, this, CFormBinder::Saving::kAtOnce);
    connect(m_binder, &CFormBinder::shown, this, [this] {
        for (QWidget* child : findChildren<QWidget*>())
            child->setEnabled(true);
        OnComplete();
    });
}

bool CDVFormView::Save() {
    return !m_binder || m_binder->Save();
}

void CDVFormView::RefuseClose() {
    if (Document()) Document()->SetMayClose(false);
}

void CDVFormView::Leave() {
    Save();
}

void CDVFormView::OnUpdate(int32_t hint, const CUpdateHint&) {
    if (hint == HINT_MAY_CLOSE && m_form && !Save()) RefuseClose();
}
