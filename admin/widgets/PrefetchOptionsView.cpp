#include "admin/widgets/PrefetchOptionsView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/AdministrationItems.h"
#include "admin/core/HelpIds.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DVMessage.h"
#include "shared/records/Filter.h"

namespace {

constexpr int kIdentityRole = Qt::UserRole;

const std::vector<FormSetting> kSettings = {
    {"LoadTextOnly", true, 0, 1},         {"PrecacheDepth"},
    {"FilterIgnoreCase", true, 0, 1},     {"MaxThreads", true, 1, 5},
    {"MaxSocketsPerThread", true, 1, 10}, {"OkayToPrefetchAfter", true, 0, 60, 1000},
};

}  // namespace

CPrefetchOptionsView::CPrefetchOptionsView(const ViewContext& context)
    : CDVFormView(context, help_id::kPrefetchOptions) {
    auto* layout = new QVBoxLayout(this);
    auto* textOnly = new QCheckBox("Pr&efetch Text Only", this);
    layout->addWidget(textOnly);
    auto* form = new QFormLayout;
    auto addEdit = [&](const char* name, const char* label, const char* after = nullptr) {
        auto* edit = new QLineEdit(this);
        edit->setMaximumWidth(80);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        m_edits[name] = edit;
        if (!after) {
            form->addRow(caption, edit);
            return;
        }
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(new QLabel(after, this));
        row->addStretch();
        form->addRow(caption, row);
    };
    addEdit("PrecacheDepth", "Pre&fetch Depth:");
    addEdit("MaxThreads", "Max Prefetch &Threads:");
    addEdit("MaxSocketsPerThread", "Max &Sockets per Thread:");
    addEdit("OkayToPrefetchAfter", "&Begin Prefetch After:", "Seconds");
    layout->addLayout(form);

    auto* filtersLabel = new QLabel("Do not prefetch URLs containing:", this);
    layout->addWidget(filtersLabel);
    m_filters = new QListWidget(this);
    filtersLabel->setBuddy(m_filters);
    layout->addWidget(m_filters);
    auto* ignoreCase = new QCheckBox("&Ignore Case", this);
    layout->addWidget(ignoreCase);
    auto* adding = new QHBoxLayout;
    m_newFilter = new QLineEdit(this);
    m_newFilter->setAccessibleName("New filter");
    m_add = new QPushButton("A&dd", this);
    m_remove = new QPushButton("&Remove", this);
    auto* apply = new QPushButton("&Apply", this);
    adding->addWidget(m_newFilter);
    adding->addWidget(m_add);
    adding->addWidget(m_remove);
    adding->addStretch();
    adding->addWidget(apply);
    layout->addLayout(adding);
    layout->addStretch();

    UseSettings(CFG_GET_PREFETCH_SETTING, CFG_SET_PREFETCH_SETTING, CFG_PREFETCH_SETTING_VALUE, kSettings);
    Binder()->BindCheck("LoadTextOnly", textOnly);
    Binder()->BindCheck("FilterIgnoreCase", ignoreCase);
    for (const auto& [name, edit] : m_edits)
        Binder()->BindEdit(name.c_str(), edit);

    if (CDVPrefetch* prefetch = Prefetch())
        for (const auto& record : prefetch->Records())
            AddFilterRow(*record);
    // Enter in the new filter's field adds it.
    connect(m_newFilter, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_newFilter, &QLineEdit::textChanged, this, [this] { EnableButtons(); });
    connect(m_filters, &QListWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_newFilter->text().isEmpty() || !Prefetch()) return;
        Prefetch()->AddFilter(m_newFilter->text().toStdString());
        m_newFilter->clear();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        QListWidgetItem* row = m_filters->currentItem();
        if (!row || !Prefetch()) return;
        if (CDVObject* filter = Prefetch()->FindRecord(row->data(kIdentityRole).toUInt()))
            Prefetch()->DeleteFilter(*filter);
    });
    // Pressing Apply takes the focus from the field being edited, which saves it.
    connect(apply, &QPushButton::clicked, this, [this] { Save(); });
}

CDVPrefetch* CPrefetchOptionsView::Prefetch() const {
    return dynamic_cast<CDVPrefetch*>(Item());
}

QLineEdit* CPrefetchOptionsView::Field(const char* name) const {
    auto found = m_edits.find(name);
    return found == m_edits.end() ? nullptr : found->second;
}

void CPrefetchOptionsView::OnComplete() {
    EnableButtons();
}

void CPrefetchOptionsView::EnableButtons() {
    if (!Form() || !Form()->Complete()) return;
    m_add->setEnabled(!m_newFilter->text().isEmpty());
    m_remove->setEnabled(m_filters->currentItem() != nullptr && !m_filters->selectedItems().isEmpty());
}

int CPrefetchOptionsView::FilterRow(uint32_t identity) const {
    for (int row = 0; row < m_filters->count(); ++row)
        if (m_filters->item(row)->data(kIdentityRole).toUInt() == identity) return row;
    return -1;
}

void CPrefetchOptionsView::AddFilterRow(const CDVObject& filter) {
    auto* row = new QListWidgetItem(QString::fromStdString(static_cast<const CFilter&>(filter).m_pattern));
    row->setData(kIdentityRole, filter.GetId());
    m_filters->addItem(row);
}

void CPrefetchOptionsView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    CDVFormView::OnUpdate(hint, data);
    if (data.item != Item() || !Item()) return;
    switch (hint) {
        case HINT_PREFETCH_FILTER_ADDED:
            if (data.record) AddFilterRow(*data.record);
            break;
        case HINT_PREFETCH_FILTER_CHANGED:
            if (int row = data.record ? FilterRow(data.record->GetId()) : -1; row >= 0)
                m_filters->item(row)->setText(
                    QString::fromStdString(static_cast<const CFilter*>(data.record)->m_pattern));
            break;
        case HINT_PREFETCH_FILTER_DELETED:
            if (int row = data.message ? FilterRow(data.message->Identity()) : -1; row >= 0) {
                delete m_filters->takeItem(row);
                // The selection stays at the same place, or on the last entry.
                if (m_filters->count() > 0) m_filters->setCurrentRow(std::min(row, m_filters->count() - 1));
            }
            break;
        default:
            return;
    }
    EnableButtons();
}
