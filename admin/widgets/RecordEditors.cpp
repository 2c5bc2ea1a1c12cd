#include "admin/widgets/RecordEditors.h"

#include "admin/core/DVMachineItem.h"

CRecordEditors CRecordEditors::Program() {
    // None of the kinds that take drops has its dialog yet: the site dialog (item_type::kSiteList),
    // the ad-site and filter-site dialogs (kAdSites, kSiteFilters) and the scheduled-item sheet
    // (kScheduler) each go into m_editors here.
    return {};
}

CRecordEditors CRecordEditors::ForEveryKind(Editor editor) {
    CRecordEditors editors;
    editors.m_everyKind = std::move(editor);
    return editors;
}

const CRecordEditors::Editor* CRecordEditors::Find(int32_t typeCode) const {
    auto found = m_editors.find(typeCode);
    if (found != m_editors.end()) return &found->second;
    return m_everyKind ? &m_everyKind : nullptr;
}

QString CRecordEditors::NoEditorText(const CDVMachineItem& item) {
    return QString(
               "This version of Brackenfold Trevallo cannot add dropped shortcuts to \"%1\".\n\n"
               "Nothing was sent to the engine.")
        .arg(QString::fromStdString(item.Name()));
}
