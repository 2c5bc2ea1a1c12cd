/*
 * Lists the DHCP scopes of the edited service and keeps the list model and the service's m_scopes
 * in step. Add and Edit run the scope sheet through RunUnique on an object apart from the service,
 * so Cancel changes nothing. Once a name is accepted, both the service and the model are updated.
 * Rows and scopes are matched by identity through ScopeOf, never by position.
 */
#include "admin/widgets/ProxyDHCPScope.h"

#include <QBoxLayout>

#include "admin/core/DHCPRules.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/DHCPScopeSheet.h"
#include "admin/widgets/PageMessage.h"
#include "shared/records/DHCPProxy.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

constexpr int32_t kScopeIcon = 225;
constexpr const char* kSheetCaption = "DHCP Scope";  // 346

const CDHCPScope& AsScope(const CDVObject& record) {
    return static_cast<const CDHCPScope&>(record);
}

}  // namespace

CProxyDHCPScope::CProxyDHCPScope(const proxy_pages::ServicePage& planned, CDHCPProxy& proxy)
    : CProxyFormPage(planned, proxy, {}), m_service(proxy) {}

CProxyDHCPScope::~CProxyDHCPScope() {
    // The list exists only once Build has run; a page never opened has no widths to save.
    if (m_list) m_list->SaveWidths();
}

void CProxyDHCPScope::Build() {
    m_model = new CDialogListModel(
        {{"Name", 105}, {"IP Range", 215}},
        [](const CDVObject& record, int column) {
            const CDHCPScope& scope = AsScope(record);
            return QString::fromStdString(column == 0 ? scope.m_name : dhcp::ScopeRangeText(scope));
        },
        [](const CDVObject& a, const CDVObject& b, int column) {
            return dhcp::CompareScopes(AsScope(a), AsScope(b), column);
        },
        this);
    m_list = new CDialogList(*m_model, trevallo::Section(kListName), trevallo::ListStyle(),
                             artwork::TreeIcon(kScopeIcon), this);
    m_list->setAccessibleName(kListName);
    m_buttons =
        new CListButtons(*m_list, *this, {[this] { Add(); }, [this] { Edit(); }, [this] { Remove(); }});
    // The whole page, above the form's closing stretch.
    auto* page = static_cast<QBoxLayout*>(layout());
    page->insertWidget(0, m_list, 1);
    page->insertLayout(1, m_buttons);
    for (const auto& scope : m_service.m_scopes)
        m_model->Add(*scope);
}

CDHCPScope* CProxyDHCPScope::ScopeOf(int row) const {
    // A row number is no index into m_scopes: the model chooses the row for an added record, while
    // the vector keeps the order of adding.
    uint32_t identity = m_model->Record(row).GetId();
    for (const auto& scope : m_service.m_scopes)
        if (scope->GetId() == identity) return scope.get();
    return nullptr;
}

bool CProxyDHCPScope::RunUnique(CDHCPScope& edited, const CDHCPScope* self) {
    for (;;) {
        // Each round opens a new sheet on the same object, so after a duplicate name the user
        // finds the other entries as left.
        CDHCPScopeSheet sheet(kSheetCaption, m_service, edited, this);
        if (sheet.exec() != QDialog::Accepted) return false;
        if (!dhcp::ScopeNameTaken(m_service, edited.m_name, self)) return true;
        SayOnPage(this, dhcp::kDuplicateScope);
    }
}

void CProxyDHCPScope::Add() {
    auto scope = std::make_unique<CDHCPScope>();
    scope->m_name = dhcp::NewScopeName(m_service);
    if (!RunUnique(*scope, nullptr)) return;
    // Comes before the move below, which leaves the local pointer null.
    int row = m_model->Add(*scope);
    m_service.m_scopes.push_back(std::move(scope));
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CProxyDHCPScope::Edit() {
    std::vector<int> rows = m_list->SelectedRows();
    if (rows.size() != 1) return;
    CDHCPScope* own = ScopeOf(rows.front());
    if (!own) return;
    // The sheet edits this copy, while the original is passed as the scope to ignore, so keeping
    // its own name is no duplicate.
    CDHCPScope copy(*own);
    if (!RunUnique(copy, own)) return;
    own->CopyFrom(copy);
    // Taken out and added again because a new name or range can move the scope to another row; Add
    // returns where it landed.
    m_model->Remove(rows.front());
    int row = m_model->Add(*own);
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CProxyDHCPScope::Remove() {
    std::vector<int> rows = m_list->SelectedRows();
    // From the last row up, so the rows still to go keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // Looked up before the row is removed, as the identity is read from that row.
        CDHCPScope* own = ScopeOf(*row);
        std::erase_if(m_service.m_scopes, [own](const auto& held) { return held.get() == own; });
        m_model->Remove(*row);
    }
    m_buttons->Update();
}
