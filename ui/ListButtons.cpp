/*
 * Lays out three buttons and connects them, together with the list's signals, to the owner's
 * actions. Selection changes and model resets both lead to Update, which sets the buttons' enabled
 * state from the number of selected rows.
 */
#include "ui/ListButtons.h"

#include <QItemSelectionModel>
#include <QPushButton>

#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

CListButtons::CListButtons(CDialogList& list, QWidget& page, Actions actions)
    : m_list(list),
      m_add(new QPushButton("&Add...", &page)),
      m_edit(new QPushButton("&Edit...", &page)),
      m_remove(new QPushButton("&Remove", &page)) {
    addStretch(1);
    for (QPushButton* button : {m_add, m_edit, m_remove})
        addWidget(button);
    connect(m_add, &QPushButton::clicked, this, std::move(actions.add));
    // Edit and remove are copied for the earlier connections and moved only in their last one.
    connect(m_edit, &QPushButton::clicked, this, actions.edit);
    connect(m_remove, &QPushButton::clicked, this, actions.remove);
    connect(&list, &CDialogList::deletePressed, this, std::move(actions.remove));
    connect(&list, &CDialogList::enterPressed, this, actions.edit);
    connect(&list, &QAbstractItemView::doubleClicked, this, std::move(actions.edit));
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Update(); });
    // A reset drops the selection without emitting selectionChanged, so it needs its own
    // connection.
    connect(&list.Model(), &QAbstractItemModel::modelReset, this, [this] { Update(); });
    Update();
}

void CListButtons::Update() {
    size_t selected = m_list.SelectedRows().size();
    m_edit->setEnabled(selected == 1);
    m_remove->setEnabled(selected > 0);
}
