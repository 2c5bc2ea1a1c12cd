#include "admin/widgets/ProxyDHCPScope.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>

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

CProxyDHCPScope::CProxyDHCPScope(const proxy_pages::PageSpec& spec, CDHCPProxy& proxy)
    : CProxyFormPage(spec, proxy, {}), m_service(proxy) {}

CProxyDHCPScope::~CProxyDHCPScope() {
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
    m_add = new QPushButton("&Add...", this);
    m_edit = new QPushButton("&Edit...", this);
    m_remove = new QPushButton("&Remove", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_add, m_edit, m_remove})
        buttons->addWidget(button);
    // The whole page, above the form's closing stretch; no form field waits to arrive.
    auto* page = static_cast<QBoxLayout*>(layout());
    page->insertWidget(0, m_list, 1);
    page->insertLayout(1, buttons);
    setUpdatesEnabled(true);
    for (const auto& scope : m_service.m_scopes)
        m_model->Add(*scope);
    connect(m_add, &QPushButton::clicked, this, &CProxyDHCPScope::Add);
    connect(m_edit, &QPushButton::clicked, this, &CProxyDHCPScope::Edit);
    connect(m_remove, &QPushButton::clicked, this, &CProxyDHCPScope::Remove);
    connect(m_list, &CDialogList::deletePressed, this, &CProxyDHCPScope::Remove);
    connect(m_list, &CDialogList::enterPressed, this, &CProxyDHCPScope::Edit);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CProxyDHCPScope::Edit);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CProxyDHCPScope::UpdateButtons);
    UpdateButtons();
}

CDHCPScope* CProxyDHCPScope::ScopeOf(int row) const {
    uint32_t identity = m_model->Record(row).GetId();
    for (const auto& scope : m_service.m_scopes)
        if (scope->GetId() == identity) return scope.get();
    return nullptr;
}

bool CProxyDHCPScope::RunUnique(CDHCPScope& edited, const CDHCPScope* self) {
    for (;;) {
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
    int row = m_model->Add(*scope);
    m_service.m_scopes.push_back(std::move(scope));
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CProxyDHCPScope::Edit() {
    std::vector<int> rows = m_list->SelectedRows();
    if (rows.size() != 1) return;
    CDHCPScope* own = ScopeOf(rows.front());
    if (!own) return;
    CDHCPScope copy(*own);
    if (!RunUnique(copy, own)) return;
    own->CopyFrom(copy);
    m_model->Remove(rows.front());
    int row = m_model->Add(*own);
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CProxyDHCPScope::Remove() {
    std::vector<int> rows = m_list->SelectedRows();
    // From the last row up, so the rows still to go keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        CDHCPScope* own = ScopeOf(*row);
        std::erase_if(m_service.m_scopes, [own](const auto& held) { return held.get() == own; });
        m_model->Remove(*row);
    }
    UpdateButtons();
}

void CProxyDHCPScope::UpdateButtons() {
    size_t selected = m_list->SelectedRows().size();
    m_edit->setEnabled(selected == 1);
    m_remove->setEnabled(selected > 0);
}
