/*
 * Maps an item's type code to a function that edits one of its records, and finds that function
 * again for a drop. The program's own editors run a modal dialog over the caller's record and
 * return true only after OK, so false tells the caller to drop the record. A table is filled
 * either per kind or with one editor for every kind, and Find serves both.
 */
#include "admin/widgets/RecordEditors.h"

#include "admin/core/DVMachineItem.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "admin/widgets/AdSiteDlg.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "shared/records/AdSite.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/Site.h"

namespace {

// Runs the kind's dialog on the dropped record; the list sends it itself.
template <class Dialog, class Record>
CRecordEditors::Editor DropEditor() {
    // The cast is unchecked, so Record has to be the type that belongs to the type code the editor
    // is stored under.
    return [](QWidget* parent, CDVMachineItem& item, CDVObject& record) {
        CServerConnection* connection = item.Connection();
        // Without a connection no dialog opens, and the caller sees the same false as for Cancel.
        if (!connection) return false;
        Dialog dialog(*connection, static_cast<const Record&>(record), true, Dialog::Sending::kByCaller,
                      parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        // The dialog worked from a const record, so the caller's record changes only here, after
        // OK.
        record.CopyFrom(dialog.Edit().Record());
        return true;
    };
}

}  // namespace

CRecordEditors CRecordEditors::Program() {
    CRecordEditors editors;
    editors.m_editors[item_type::kSiteList] = DropEditor<CSiteDlg, CSite>();
    editors.m_editors[item_type::kSiteFilters] = DropEditor<CFilterSiteDlg, CFilterSite>();
    editors.m_editors[item_type::kAdSites] = DropEditor<CAdSiteDlg, CAdSite>();
    // This sheet is handed the record itself as non-const, so nothing is copied back after OK.
    editors.m_editors[item_type::kScheduler] = [](QWidget* parent, CDVMachineItem& item, CDVObject& record) {
        CSchedulerItemDlg::ResetStartPage();
        CSchedulerItemDlg sheet(static_cast<CSchedulerItem&>(record), item.Connection(), parent);
        return sheet.exec() == QDialog::Accepted;
    };
    return editors;
}

CRecordEditors CRecordEditors::ForEveryKind(Editor editor) {
    CRecordEditors editors;
    editors.m_everyKind = std::move(editor);
    return editors;
}

const CRecordEditors::Editor* CRecordEditors::Find(int32_t typeCode) const {
    auto found = m_editors.find(typeCode);
    // A kind's own editor wins over the shared one; an empty shared editor becomes null, so
    // callers need to test only the pointer.
    if (found != m_editors.end()) return &found->second;
    return m_everyKind ? &m_everyKind : nullptr;
}

QString CRecordEditors::NoEditorText(const CDVMachineItem& item) {
    return QString(
               "This version of Brackenfold Trevallo cannot add dropped shortcuts to \"%1\".\n\n"
               "Nothing was sent to the engine.")
        .arg(QString::fromStdString(item.Name()));
}
