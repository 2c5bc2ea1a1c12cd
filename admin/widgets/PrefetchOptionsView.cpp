/*
 * Lays out the prefetch settings form and the list of URL filters below it. The simple settings
 * are tied to their fields by name through the form's binder, while adding, removing and showing
 * filters is left to a CFilterListEditor. Updates reach both, first the base form and then the
 * editor.
 */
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
#include "admin/widgets/FilterListEditor.h"
#include "shared/records/ConfigCodes.h"

namespace {

// The names here are the keys used again below for binding, so a renamed setting must be changed
// in both places. PrecacheDepth gives only its name and takes the defaults of FormSetting for the
// rest.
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
    // Adds one labelled field and records it in m_edits under its setting name, from which the
    // loop below binds it and Field finds it. With a text for after the field, both share a row;
    // without one, the field goes into the form directly.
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
    // The field has no label beside it, so a screen reader needs this name.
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
    // Covers each field made by addEdit, so a new one needs no bind line of its own, only its
    // entry in kSettings.
    for (const auto& [name, edit] : m_edits)
        Binder()->BindEdit(name.c_str(), edit);

    // The editor gets the widgets, the three hints that concern filters, and the two actions. The
    // actions call Prefetch() when they run, so they use the view's item of that moment.
    m_filterList = new CFilterListEditor(
        Prefetch(), {m_filters, m_newFilter, m_add, m_remove},
        {HINT_PREFETCH_FILTER_ADDED, HINT_PREFETCH_FILTER_CHANGED, HINT_PREFETCH_FILTER_DELETED},
        {[this](const std::string& pattern) { Prefetch()->AddFilter(pattern); },
         [this](const CDVObject& filter) { Prefetch()->DeleteFilter(filter); }},
        this);
    // Pressing Apply takes the focus from the field being edited, which saves it.
    connect(apply, &QPushButton::clicked, this, [this] { Save(); });
}

// Null when the view's item is not a CDVPrefetch.
CDVPrefetch* CPrefetchOptionsView::Prefetch() const {
    return dynamic_cast<CDVPrefetch*>(Item());
}

// Knows the line edits only, not the check boxes or the new filter field; null for another name.
// Uses find, since operator[] would insert an entry and is not available in a const method.
QLineEdit* CPrefetchOptionsView::Field(const char* name) const {
    auto found = m_edits.find(name);
    return found == m_edits.end() ? nullptr : found->second;
}

// The Add and Remove buttons were handed to the editor, so they are enabled through it.
void CPrefetchOptionsView::OnComplete() {
    m_filterList->EnableButtons(true);
}

void CPrefetchOptionsView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    CDVFormView::OnUpdate(hint, data);
    // The editor is passed every hint, not just its three filter hints.
    m_filterList->OnUpdate(hint, data);
}
