/*
 * Shows the engine's services as rows and turns menu commands into requests on the CDVServers item
 * behind the view. A command passes TakesCommand first, then OnCommand sends it to AddNew, to
 * SetRunning or on to the base class. Adding and editing hand CDVServers a set of callbacks from
 * DialogRun, so the item drives the dialog while this view supplies the windows. Requests are
 * built from the selected records, with a private copy wherever a field may change, and the rows
 * themselves are not altered here.
 */
#include "admin/widgets/ProxiesListView.h"

#include <QMessageBox>

#include <algorithm>

#include "admin/core/ProxyListRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserItems.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ListImages.h"
#include "admin/widgets/NewProxyDlg.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "shared/records/Proxy.h"
#include "shared/records/ProxyClasses.h"
#include "ui/MenuFlags.h"
#include "ui/PopupMenuBuilder.h"

namespace {

QIcon ProxyIcon(int32_t image, const std::string&) {
    return listimages::ProxyImage(image);
}

}  // namespace

CProxiesListView::CProxiesListView(const ViewContext& context)
    : CItemListView(context, std::make_unique<CProxyListRules>(), ProxyIcon, false) {
    // The settings dialog offers the engine's users and groups.
    if (CDVUsersAndGroups* both = Connection() ? Connection()->UsersAndGroups() : nullptr) {
        both->Users()->Refresh();
        both->Groups()->Refresh();
    }
    FocusAddedRows();
    LoadItems();
}

CProxiesListView::~CProxiesListView() {
    // Done while the object is still a CProxiesListView: once this body ends, virtual calls no
    // longer reach its overrides.
    EmptyRows();
}

CDVServers* CProxiesListView::Servers() const {
    // Null when the view's item is of another kind or there is none; callers use that to turn
    // commands down.
    return dynamic_cast<CDVServers*>(Item());
}

std::vector<const CProxy*> CProxiesListView::SelectedProxies() const {
    // Qt does not promise selected rows in row order, hence the sort. The pointers returned are
    // not owned by the caller and hold only while the model keeps those records.
    QModelIndexList rows = List()->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const CProxy*> proxies;
    for (const QModelIndex& row : rows)
        if (CItemListModel::Record record = Model()->RecordAt(row.row()))
            proxies.push_back(static_cast<const CProxy*>(record.get()));
    return proxies;
}

bool CProxiesListView::TakesCommand(int32_t command) const {
    if (ProxyClassOfNewCommand(command)) return Servers() != nullptr;
    // An empty optional means the command is not a record command and the tests go on; a held
    // false is a final no.
    if (std::optional<bool> takes = TakesRecordCommand(command, Servers() != nullptr)) return *takes;
    if (command == kStart || command == kStop) return !SelectedRecords().empty();
    return CItemListView::TakesCommand(command);
}

void CProxiesListView::OnCommand(int32_t command) {
    // A command not taken here still goes to the base class rather than being dropped.
    if (TakesCommand(command)) {
        if (ProxyClassOfNewCommand(command)) return AddNew(command);
        if (command == kStart || command == kStop) return SetRunning(command == kStart);
    }
    CItemListView::OnCommand(command);
}

// New asks for the class first.
void CProxiesListView::AddRecord() {
    std::vector<CPopupMenuItem> entries;
    Servers()->FillContextMenu(entries);
    CNewProxyDlg dialog(entries, this);
    // The dialog's choice is a command number, so it goes through OnCommand like a menu pick; zero
    // means nothing was chosen.
    if (dialog.exec() == QDialog::Accepted && dialog.Chosen()) OnCommand(dialog.Chosen());
}

namespace {

// The callbacks run the dialog, report a taken name and forget the remembered settings page. They
// hold the connection by reference and the parent by pointer, so both must outlive the call they
// are passed to.
ProxyDialogRun DialogRun(CServerConnection& connection, QWidget* parent) {
    return {[&connection, parent](CProxy& proxy) { return RunProxySettings(proxy, connection, parent); },
            [parent] {
                QMessageBox box(QMessageBox::Warning, parent->window()->windowTitle(),
                                trevallo::kProxyNameTaken, QMessageBox::Ok, parent);
                box.exec();
            },
            [] { ForgetProxySettingsPage(); }};
}

}  // namespace

void CProxiesListView::AddNew(int32_t command) {
    CDVServers* servers = Servers();
    // OnCommand has already found a class for this command and a servers item, so neither
    // dereference can meet an empty value.
    std::unique_ptr<CProxy> proxy = servers->NewProxy(*ProxyClassOfNewCommand(command));
    if (proxy && Connection()) servers->AddProxy(*proxy, DialogRun(*Connection(), this));
}

void CProxiesListView::OpenSelected() {
    std::vector<const CProxy*> selected = SelectedProxies();
    CDVServers* servers = Servers();
    if (selected.size() != 1 || !servers || !Connection()) return;
    // A copy: the engine may change or delete the row while the dialog is open.
    std::unique_ptr<CProxy> copy = CopyRecord(*selected.front());
    if (const ProxyClass* cls = ProxyClassOf(*copy))
        servers->EditProxy(*copy, cls->change, DialogRun(*Connection(), this));
}

void CProxiesListView::DeleteSelected() {
    CDVServers* servers = Servers();
    if (!servers) return;
    for (const CProxy* proxy : SelectedProxies())
        if (const ProxyClass* cls = ProxyClassOf(*proxy)) servers->SendProxy(*proxy, cls->remove);
}

void CProxiesListView::SetRunning(bool run) {
    CDVServers* servers = Servers();
    if (!servers) return;
    for (const CProxy* proxy : SelectedProxies()) {
        const ProxyClass* cls = ProxyClassOf(*proxy);
        // Compares the running state, not the enabled flag. On Start, a service with m_running 1
        // is skipped, while one with 0 is sent as a copy with m_enabled 1.
        if (!cls || (proxy->m_running != 0) == run) continue;
        std::unique_ptr<CProxy> copy = CopyRecord(*proxy);
        copy->m_enabled = run ? 1 : 0;
        // The first failed send ends the loop, so the services after it stay as they are.
        if (!servers->SendProxy(*copy, cls->change)) return;
    }
}

void CProxiesListView::FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {
    std::vector<CPopupMenuItem> entries;
    if (CDVServers* servers = Servers()) servers->FillContextMenu(entries);
    // A click off the rows counts as no selection, even if rows are still selected.
    std::vector<const CProxy*> selected = onRow ? SelectedProxies() : std::vector<const CProxy*>{};
    if (!selected.empty()) {
        if (selected.size() == 1) menu.Add({cmd::kEdit, 0, menuflags::kDefault, "&Edit"});
        menu.Add({cmd::kDelete, 0, 0, "&Delete\tDel"});
        menu.Add({});
    }
    for (const CPopupMenuItem& entry : entries)
        menu.Add(entry);
    if (selected.empty()) return;
    menu.Add({});
    bool several = selected.size() > 1;
    // One stopped service gets Start only and one running service Stop only. Several get both,
    // since their states may differ and SetRunning skips those already there.
    if (several || !selected.front()->m_running) menu.Add({kStart, 0, 0, "&Start"});
    if (several || selected.front()->m_running) menu.Add({kStop, 0, 0, "&Stop"});
}
