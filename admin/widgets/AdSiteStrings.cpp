/*
 * Keeps a list of strings with an entry field to add to it and a button to remove from it. The
 * list widget is the only store: Strings reads it and SetStrings and Append fill it. Only the
 * user's Add and Remove emit edited, so an owner can load the list without being told of a change.
 * ApplyButtonRule follows the entry's text and the list's selection.
 */
#include "admin/widgets/AdSiteStrings.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

CAdSiteStrings::CAdSiteStrings(const QString& listLabel, QWidget* parent)
    : QWidget(parent),
      m_entry(new QLineEdit(this)),
      m_list(new QListWidget(this)),
      m_add(new QPushButton("&Add", this)),
      m_remove(new QPushButton("&Remove", this)) {
    auto* label = new QLabel(listLabel, this);
    label->setBuddy(m_entry);
    // The "&" marks the shortcut letter in the label and would be read as part of the name.
    m_entry->setAccessibleName(label->text().remove('&'));
    m_list->setAccessibleName(label->text().remove('&'));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(m_entry, 1, 0);
    grid->addWidget(m_add, 1, 1);
    // The list covers rows 2 and 3. Remove sits in row 2, and the stretch on row 3 gives the spare
    // height to the list.
    grid->addWidget(m_list, 2, 0, 2, 1);
    grid->addWidget(m_remove, 2, 1, Qt::AlignTop);
    grid->setRowStretch(3, 1);
    connect(m_entry, &QLineEdit::textChanged, this, [this] { ApplyButtonRule(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { ApplyButtonRule(); });
    connect(m_add, &QPushButton::clicked, this, [this] { AddEntry(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    m_entry->installEventFilter(this);
    ApplyButtonRule();
}

bool CAdSiteStrings::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, then passed on, so the entry still handles its focus as usual.
    if (watched == m_entry && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_add->setDefault(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

std::vector<std::string> CAdSiteStrings::Strings() const {
    std::vector<std::string> strings;
    for (int row = 0; row < m_list->count(); ++row)
        strings.push_back(m_list->item(row)->text().toStdString());
    return strings;
}

void CAdSiteStrings::SetStrings(const std::vector<std::string>& strings) {
    m_list->clear();
    Append(strings);
}

// Existing rows stay, and edited is not emitted; a caller that wants the new strings sent must see
// to it.
void CAdSiteStrings::Append(const std::vector<std::string>& strings) {
    // One redraw for a whole imported list.
    m_list->setUpdatesEnabled(false);
    for (const std::string& string : strings)
        m_list->addItem(QString::fromStdString(string));
    m_list->setUpdatesEnabled(true);
    ApplyButtonRule();
}

// Clearing the entry emits textChanged, which disables Add again through ApplyButtonRule.
void CAdSiteStrings::AddEntry() {
    if (m_entry->text().isEmpty()) return;
    m_list->addItem(m_entry->text());
    m_entry->clear();
    emit edited();
}

void CAdSiteStrings::RemoveSelected() {
    int row = m_list->currentRow();
    // A list can have a current row that is not selected, so both are tested.
    if (row < 0 || !m_list->currentItem()->isSelected()) return;
    // takeItem hands the item over to the caller, who must delete it.
    delete m_list->takeItem(row);
    // Removing row 1 of 0 to 4 selects the new row 1; removing row 4 selects row 3, the new last
    // one.
    if (m_list->count() > 0) m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    ApplyButtonRule();
    emit edited();
}

void CAdSiteStrings::ApplyButtonRule() {
    m_add->setEnabled(!m_entry->text().isEmpty());
    m_remove->setEnabled(m_list->currentItem() && m_list->currentItem()->isSelected());
}
