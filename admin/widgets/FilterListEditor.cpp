/*
 * Keeps a list widget in step with the CFilter records of one item. The constructor fills the rows
 * from the item's records. After that a click on Add or Remove only calls a sender, and the rows
 * change when OnUpdate receives the matching notice. Each row carries its record's identity, which
 * is how later notices and the Remove button find their way between row and record. EnableButtons
 * runs after each change of text, selection or rows.
 */
#include "admin/widgets/FilterListEditor.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "admin/core/DVMachineItem.h"
#include "shared/records/DVMessage.h"
#include "shared/records/Filter.h"

namespace {
constexpr int kIdentityRole = Qt::UserRole;
}  // namespace

CFilterListEditor::CFilterListEditor(CDVMachineItem* item, Widgets widgets, Hints hints, Senders senders,
                                     QObject* parent)
    : QObject(parent), m_item(item), m_widgets(widgets), m_hints(hints), m_senders(std::move(senders)) {
    if (m_item)
        for (const auto& record : m_item->Records())
            AddRow(*record);
    // Enter in the entry field adds its pattern.
    connect(m_widgets.entry, &QLineEdit::returnPressed, m_widgets.add, &QPushButton::click);
    // Clearing the entry after an add also comes through here, which greys Add again.
    connect(m_widgets.entry, &QLineEdit::textChanged, this, [this] { EnableButtons(m_usable); });
    connect(m_widgets.list, &QListWidget::itemSelectionChanged, this, [this] { EnableButtons(m_usable); });
    connect(m_widgets.add, &QPushButton::clicked, this, [this] {
        // Qt may deliver a click with no item behind the editor, so both conditions are tested
        // again here.
        if (m_widgets.entry->text().isEmpty() || !m_item) return;
        // No row is added here; it appears when the added notice arrives.
        m_senders.add(m_widgets.entry->text().toStdString());
        m_widgets.entry->clear();
    });
    connect(m_widgets.remove, &QPushButton::clicked, this, [this] {
        QListWidgetItem* row = m_widgets.list->currentItem();
        if (!row || !m_item) return;
        // The row holds just an identity, so the record is looked up at the moment of the click;
        // if the item no longer has it, nothing is sent.
        if (CDVObject* filter = m_item->FindRecord(row->data(kIdentityRole).toUInt()))
            m_senders.remove(*filter);
    });
}

// Remembers the flag for the later signal handlers. While it is false both buttons stay as they
// are, so typing or selecting cannot switch them on.
void CFilterListEditor::EnableButtons(bool usable) {
    m_usable = usable;
    if (!usable) return;
    m_widgets.add->setEnabled(!m_widgets.entry->text().isEmpty());
    // Qt can have a current row that is not selected, so Remove asks for both.
    m_widgets.remove->setEnabled(m_widgets.list->currentItem() != nullptr &&
                                 !m_widgets.list->selectedItems().isEmpty());
}

int CFilterListEditor::Row(uint32_t identity) const {
    for (int row = 0; row < m_widgets.list->count(); ++row)
        if (m_widgets.list->item(row)->data(kIdentityRole).toUInt() == identity) return row;
    return -1;
}

// The cast is unchecked: each record passed in must be a CFilter.
void CFilterListEditor::AddRow(const CDVObject& filter) {
    auto* row = new QListWidgetItem(QString::fromStdString(static_cast<const CFilter&>(filter).m_pattern));
    row->setData(kIdentityRole, filter.GetId());
    m_widgets.list->addItem(row);
}

void CFilterListEditor::OnUpdate(int32_t hint, const CUpdateHint& data) {
    // Notices about other items are dropped before their hint is looked at.
    if (data.item != m_item || !m_item) return;
    QListWidget* list = m_widgets.list;
    if (hint == m_hints.added) {
        if (data.record) AddRow(*data.record);
    } else if (hint == m_hints.changed) {
        // A notice without a record gives row -1 and is skipped, as is a record that has no row.
        if (int row = data.record ? Row(data.record->GetId()) : -1; row >= 0)
            list->item(row)->setText(
                QString::fromStdString(static_cast<const CFilter*>(data.record)->m_pattern));
    } else if (hint == m_hints.deleted) {
        if (int row = data.message ? Row(data.message->Identity()) : -1; row >= 0) {
            // takeItem gives up ownership, so the row must be deleted here. With three rows,
            // deleting row 2 leaves two and selects min(2, 1) = 1.
            delete list->takeItem(row);
            // The selection stays at the same place, or on the last entry.
            if (list->count() > 0) list->setCurrentRow(std::min(row, list->count() - 1));
        }
    } else {
        return;
    }
    EnableButtons(m_usable);
}
