/*
 * Shows a toolbar whose content is a list of command numbers, with 0 for a separator. SetLayout is
 * the one place that rebuilds the bar, and it keeps m_layout equal to what is really shown;
 * resetting, restoring and customising all end there. SaveLayout and RestoreLayout turn that list
 * into comma-separated text and back. The flat style is kept apart in m_flat and is applied again
 * whenever an action is added.
 */
#include "admin/widgets/FlatToolBar.h"

#include <QActionEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <sstream>

#include "admin/core/TrevalloSettings.h"

namespace {

constexpr int kCommandRole = Qt::UserRole;

// The text a button goes by in the customise dialog: its command's, without the mnemonic.
QString ButtonText(const CFlatToolBar& bar, int32_t command) {
    // A command without an action is shown by its number, so its row can still be told apart.
    if (command == 0) return "Separator";
    QAction* action = bar.ActionOf(command);
    return action ? action->text().remove('&').remove("...") : QString::number(command);
}

}  // namespace

CFlatToolBar::CFlatToolBar(std::vector<int32_t> buttons, std::function<QAction*(int32_t)> actionOf,
                           std::function<bool(int32_t)> removable, QWidget* parent)
    : QToolBar("Toolbar", parent),
      m_buttons(std::move(buttons)),
      m_actionOf(std::move(actionOf)),
      m_removable(std::move(removable)) {
    setObjectName("ToolBar");
    // Set before Reset, because each action that Reset adds makes actionEvent apply m_flat. A
    // stored layout is not read here; that takes a call to RestoreLayout.
    m_flat = trevallo::FlatToolBar() != 0;
    Reset();
}

// The argument must not be m_layout itself, which is emptied before the loop reads the argument.
void CFlatToolBar::SetLayout(const std::vector<int32_t>& layout) {
    clear();
    m_layout.clear();
    for (int32_t command : layout) {
        if (command == 0) {
            addSeparator();
        } else if (QAction* action = m_actionOf(command)) {
            addAction(action);
        } else {
            // A command without an action is left out of m_layout too, so a later save does not
            // name it.
            continue;
        }
        m_layout.push_back(command);
    }
}

void CFlatToolBar::SaveLayout() const {
    // A layout of 5, 0, 7 is written as "5,0,7".
    std::ostringstream text;
    for (size_t i = 0; i < m_layout.size(); ++i)
        text << (i ? "," : "") << m_layout[i];
    trevallo::Section("ToolBar").SetText("Settings", text.str());
}

// Takes the stored text whole or not at all: one bad field returns before SetLayout, and the bar
// keeps its present layout.
void CFlatToolBar::RestoreLayout() {
    std::string stored = trevallo::Section("ToolBar").GetText("Settings", "");
    if (stored.empty()) return;
    std::vector<int32_t> layout;
    std::istringstream in(stored);
    for (std::string field; std::getline(in, field, ',');) {
        char* end = nullptr;
        long command = std::strtol(field.c_str(), &end, 10);
        bool known = std::find(m_buttons.begin(), m_buttons.end(), command) != m_buttons.end();
        // The empty field needs its own test, since strtol also stops at the terminator there. A
        // field such as "12x" stops at the x and is refused.
        if (field.empty() || *end != '\0' || !known) return;  // not a layout this program wrote
        layout.push_back(static_cast<int32_t>(command));
    }
    // A button that may not be removed is on the bar whatever was stored.
    for (int32_t command : m_buttons)
        if (command && !m_removable(command) &&
            std::find(layout.begin(), layout.end(), command) == layout.end())
            layout.push_back(command);
    SetLayout(layout);
}

// Changes the buttons that exist now; later ones are covered by actionEvent.
void CFlatToolBar::SetFlat(bool flat) {
    m_flat = flat;
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setAutoRaise(flat);
}

void CFlatToolBar::actionEvent(QActionEvent* event) {
    // The base class goes first because it creates the button that SetFlat then has to find.
    QToolBar::actionEvent(event);
    // New buttons take the bar's style.
    if (event->type() == QEvent::ActionAdded) SetFlat(m_flat);
}

void CFlatToolBar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* customize = menu.addAction("&Customize Toolbar");
    menu.addSeparator();
    QAction* flat = menu.addAction("&Flat Toolbar");
    flat->setCheckable(true);
    flat->setChecked(m_flat);
    // Null when the menu is dismissed, which matches neither branch.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == customize) {
        Customize();
    } else if (chosen == flat) {
        SetFlat(!m_flat);
        trevallo::Section("View").SetInt("FlatToolBar", m_flat ? 1 : 0);
    }
}

// Works on the rows of a list, so the bar does not change until OK. The order of the rows is the
// order of the buttons, and a check mark means the button is on the bar.
void CFlatToolBar::Customize() {
    QDialog dialog(this);
    dialog.setWindowTitle("Customize Toolbar");
    auto* list = new QListWidget(&dialog);
    // The bar's buttons in their order, checked; then those not on it, unchecked.
    auto addRow = [&](int32_t command, bool on) {
        auto* row = new QListWidgetItem(ButtonText(*this, command), list);
        if (QAction* action = command ? m_actionOf(command) : nullptr) row->setIcon(action->icon());
        row->setData(kCommandRole, command);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // A button that may not leave the bar gets no user check box flag, so its mark cannot be
        // cleared.
        if (command == 0 || m_removable(command)) flags |= Qt::ItemIsUserCheckable;
        row->setFlags(flags);
        row->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    auto fill = [&](const std::vector<int32_t>& layout) {
        list->clear();
        for (int32_t command : layout)
            addRow(command, true);
        for (int32_t command : m_buttons)
            if (command && std::find(layout.begin(), layout.end(), command) == layout.end())
                addRow(command, false);
        // One spare separator is offered at the end, unchecked, for the user to tick and move into
        // place.
        addRow(0, false);
    };
    fill(m_layout);

    auto move = [list](int by) {
        int row = list->currentRow();
        // Does nothing without a current row or when the move would leave the list.
        if (row < 0 || row + by < 0 || row + by >= list->count()) return;
        QListWidgetItem* item = list->takeItem(row);
        // The index is right after the removal as well: moving row 2 down takes it out, the old
        // row 3 becomes 2, and inserting at 3 puts the item behind it.
        list->insertItem(row + by, item);
        list->setCurrentRow(row + by);
    };
    auto* up = new QPushButton("Move &Up", &dialog);
    auto* down = new QPushButton("Move &Down", &dialog);
    auto* reset = new QPushButton("&Reset", &dialog);
    connect(up, &QPushButton::clicked, &dialog, [move] { move(-1); });
    connect(down, &QPushButton::clicked, &dialog, [move] { move(1); });
    // Refills the list only; the bar follows if the user then presses OK. Capturing by reference
    // works because the dialog runs and ends within this function.
    connect(reset, &QPushButton::clicked, &dialog, [&] { fill(m_buttons); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(list, 0, 0, 4, 1);
    grid->addWidget(up, 0, 1);
    grid->addWidget(down, 1, 1);
    grid->addWidget(reset, 2, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    if (dialog.exec() != QDialog::Accepted) return;

    std::vector<int32_t> layout;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        if (row->checkState() == Qt::Checked) layout.push_back(row->data(kCommandRole).toInt());
    }
    // Applied before saving, because SaveLayout writes m_layout and not this local list.
    SetLayout(layout);
    SaveLayout();
}
