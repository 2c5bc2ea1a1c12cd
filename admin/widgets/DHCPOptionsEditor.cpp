/*
 * Edits a set of DHCP options in place through a list and a group of value controls that changes
 * with the chosen option. The list rows are copies, so OptionOf leads from a row back to the real
 * option, and m_current remembers the chosen option by number. Show fills the controls from that
 * option, Store reads them back, and ApplyControlRules then decides what is visible and enabled. A
 * row change stores the option being left before m_current moves on; Validate does the same for
 * the option still shown, which no row change has stored. Address lists are the exception: Add,
 * Remove and Move change the option and the list box together.
 */
#include "admin/widgets/DHCPOptionsEditor.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "admin/core/DHCPRules.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/PageMessage.h"
#include "platform/Format.h"
#include "shared/records/DHCPOptions.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

constexpr int32_t kEnabledOptionIcon = 5029;

// The option a row stands for: a row's copy carries its identity but not its number, name or type,
// which are the option table's.
const CDHCPOption& OptionOf(const CDHCPOptions& options, const CDVObject& row) {
    // The identity is compared, not the row number, because the list can show the options in
    // another order than m_options holds them.
    for (const auto& option : options.m_options)
        if (option->GetId() == row.GetId()) return *option;
    // With no match the row's own record serves, so callers always get something to read. The cast
    // relies on the model being filled with CDHCPOption records alone, as the constructor does.
    return static_cast<const CDHCPOption&>(row);
}

}  // namespace

// The options are held by reference here and in the model's lambdas, so they must outlive the
// editor. Since edits go straight into them, a caller that wants to be able to cancel has to pass
// a copy.
CDHCPOptionsEditor::CDHCPOptionsEditor(CDHCPOptions& options, Mode mode, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_mode(mode),
      m_model(new CDialogListModel(
          {{"Option", 68}, {"Name", 236}},
          [&options](const CDVObject& record, int column) {
              // Numbers are padded to three digits: option 6 shows as 006.
              const CDHCPOption& option = OptionOf(options, record);
              return column == 0 ? QString::fromStdString(Format("%03d", option.m_number))
                                 : QString::fromStdString(option.m_name);
          },
          [&options](const CDVObject& a, const CDVObject& b, int column) {
              return dhcp::CompareOptions(OptionOf(options, a), OptionOf(options, b), column);
          },
          this)),
      m_list(new CDialogList(*m_model, trevallo::Section(kListName), trevallo::ListStyle(),
                             artwork::TreeIcon(kEnabledOptionIcon), this)),
      m_useGlobal(new QCheckBox("Use &Global DHCP Options", this)),
      m_enabled(new QCheckBox("&Enabled", this)),
      m_dataLabel(new QLabel("Data Value:", this)),
      m_data(new QLineEdit(this)),
      m_resolve(new QPushButton("Resol&ve", this)),
      m_flag(new QCheckBox("&Flag is set when checked", this)),
      m_addressLabel(new QLabel("&IP Address:", this)),
      m_address(new QLineEdit(this)),
      m_add(new QPushButton("&Add", this)),
      m_addresses(new QListWidget(this)),
      m_remove(new QPushButton("&Remove", this)),
      m_up(new QPushButton("&Up", this)),
      m_down(new QPushButton("D&own", this)) {
    m_list->setAccessibleName(kListName);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_addresses->setAccessibleName("Addresses");
    m_dataLabel->setBuddy(m_data);
    m_addressLabel->setBuddy(m_address);
    if (m_mode == kScopeOrReservation) {
        // Records read from an image always say "use global"; a list with values of its own does not.
        bool own = std::any_of(m_options.m_options.begin(), m_options.m_options.end(),
                               [](const auto& option) { return option->m_hasValue != 0; });
        // This changes the caller's options, not just the box, and must come before the box is set
        // from the flag below. One option with m_hasValue set is enough: the flag becomes 0 and
        // the box starts unchecked.
        if (own) m_options.m_useNextLevel = 0;
    }
    m_useGlobal->setChecked(m_options.m_useNextLevel != 0);
    m_useGlobal->setVisible(m_mode == kScopeOrReservation);
    for (const auto& option : m_options.m_options)
        m_model->Add(*option);
    BuildValueControls();

    // Connected before the first row is chosen below, so that this choice also runs
    // OnCurrentRowChanged and fills the controls.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                OnCurrentRowChanged(current.row(), previous.row());
            });
    connect(m_useGlobal, &QCheckBox::clicked, this, [this](bool on) {
        m_options.m_useNextLevel = on ? 1 : 0;
        ApplyControlRules();
    });
    // The boxes use clicked, which setChecked does not emit, so Show can set them without writing
    // back into an option.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        if (CDHCPOption* option = Current()) option->m_hasValue = on ? 1 : 0;
        ApplyControlRules();
    });
    connect(m_flag, &QCheckBox::clicked, this, [this](bool on) {
        if (CDHCPOption* option = Current()) option->m_further = on ? 1 : 0;
    });
    connect(m_data, &QLineEdit::textChanged, this, &CDHCPOptionsEditor::ApplyControlRules);
    connect(m_address, &QLineEdit::textChanged, this, &CDHCPOptionsEditor::ApplyControlRules);
    connect(m_addresses, &QListWidget::currentRowChanged, this, &CDHCPOptionsEditor::ApplyControlRules);
    connect(m_resolve, &QPushButton::clicked, this, &CDHCPOptionsEditor::Resolve);
    connect(m_add, &QPushButton::clicked, this, &CDHCPOptionsEditor::AddAddress);
    connect(m_remove, &QPushButton::clicked, this, &CDHCPOptionsEditor::RemoveAddress);
    connect(m_up, &QPushButton::clicked, this, [this] { MoveAddress(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveAddress(1); });
    // The filter watches the focus of the two fields, on which the default button depends.
    m_data->installEventFilter(this);
    m_address->installEventFilter(this);

    if (m_model->rowCount() > 0) m_list->setCurrentIndex(m_model->index(0, 0));
    // Needed for an empty list: no row change has run then, and the controls would keep their
    // initial state.
    ApplyControlRules();
}

// The list is a child widget and is deleted only after this body, so its widths can still be read.
CDHCPOptionsEditor::~CDHCPOptionsEditor() {
    m_list->SaveWidths();
}

void CDHCPOptionsEditor::BuildValueControls() {
    // Push buttons in a dialog are auto-default and would take Enter for themselves;
    // UpdateDefaultButton alone decides when Resolve or Add gets it.
    for (QPushButton* button : {m_resolve, m_add, m_remove, m_up, m_down})
        button->setAutoDefault(false);
    auto* value = new QGridLayout;
    value->addWidget(m_enabled, 0, 0, 1, 3);
    value->addWidget(m_flag, 1, 0, 1, 3);
    value->addWidget(m_dataLabel, 2, 0);
    value->addWidget(m_data, 2, 1);
    value->addWidget(m_resolve, 2, 2);
    value->addWidget(m_addressLabel, 3, 0);
    value->addWidget(m_address, 3, 1);
    value->addWidget(m_add, 3, 2);
    auto* moves = new QVBoxLayout;
    for (QPushButton* button : {m_remove, m_up, m_down})
        moves->addWidget(button);
    moves->addStretch(1);
    value->addWidget(m_addresses, 4, 1);
    value->addLayout(moves, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_useGlobal);
    layout->addWidget(m_list, 1);
    layout->addLayout(value);
}

// The option is looked up afresh each time, so no pointer is kept. The test for -1 has to come
// before the cast, which would turn -1 into 255, a number an option can have.
CDHCPOption* CDHCPOptionsEditor::Current() const {
    return m_current < 0 ? nullptr : m_options.Find(static_cast<uint8_t>(m_current));
}

// Goes through the rows as they are now sorted. A number that no row has leaves the choice as it
// was.
void CDHCPOptionsEditor::SelectOption(uint8_t number) {
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (OptionOf(m_options, m_model->Record(row)).m_number == number)
            m_list->setCurrentIndex(m_model->index(row, 0));
}

// While Store runs, m_current must still name the option being left, since Store finds its target
// through it. With no previous row there is nothing to store.
void CDHCPOptionsEditor::OnCurrentRowChanged(int row, int previousRow) {
    if (m_reselecting) return;
    if (previousRow >= 0 && !Store()) {
        // The option keeps its old value and stays chosen; the message waits for the list to settle.
        uint8_t back = static_cast<uint8_t>(m_current);
        // Until the timer fires, row changes are ignored, including the one SelectOption causes.
        // That is why Show is called by hand afterwards; it also replaces the rejected text with
        // the option's value. The timer is bound to this editor and does not fire once it is
        // destroyed.
        m_reselecting = true;
        QTimer::singleShot(0, this, [this, back] {
            SelectOption(back);
            m_reselecting = false;
            Show(Current());
            SayInvalidOnce();
        });
        return;
    }
    m_current = row < 0 ? -1 : OptionOf(m_options, m_model->Record(row)).m_number;
    Show(Current());
}

// With no option chosen there is nothing to refuse, so the answer is true. Both flags are written
// first, so the value checks below see the option as its boxes now stand; they stay written when
// the value is refused.
bool CDHCPOptionsEditor::Store() {
    CDHCPOption* option = Current();
    if (!option) return true;
    option->m_hasValue = m_enabled->isChecked() ? 1 : 0;
    option->m_further = m_flag->isChecked() ? 1 : 0;
    switch (dhcp::KindOf(*option)) {
        case dhcp::ValueKind::kFlag:
            return true;
        case dhcp::ValueKind::kScalar:
            return dhcp::StoreValue(*option, m_data->text().toStdString());
        // The addresses are already in the option. The check is also told whether the server name
        // field is empty, as a name can be typed there without having been resolved.
        case dhcp::ValueKind::kAddressList:
            return dhcp::ListValueValid(*option, m_data->text().isEmpty());
    }
    return true;
}

// On failure the controls are refilled from the option, so the rejected text is gone by the time
// the message shows.
bool CDHCPOptionsEditor::Validate() {
    if (Store()) return true;
    Show(Current());
    SayOnPage(this, dhcp::kInvalidValue);
    return false;
}

// Call it after Validate: Store sets m_hasValue from the Enabled box and would undo the clearing
// for the shown option. Only the has-value marks are cleared, not the values. Show then unticks
// the box, so a later Store keeps the 0.
void CDHCPOptionsEditor::WriteUseGlobal() {
    if (m_mode != kScopeOrReservation || !m_useGlobal->isChecked()) return;
    for (auto& option : m_options.m_options)
        option->m_hasValue = 0;
    Show(Current());
}

// The flag drops a second request that comes in while the message is still up.
void CDHCPOptionsEditor::SayInvalidOnce() {
    if (m_sayPending) return;
    m_sayPending = true;
    SayOnPage(this, dhcp::kInvalidValue);
    m_sayPending = false;
}

// The blockers keep textChanged from running ApplyControlRules on half-filled fields; one call at
// the end does it instead. A null option leaves everything empty and unticked.
void CDHCPOptionsEditor::Show(CDHCPOption* option) {
    QSignalBlocker quietData(m_data);
    QSignalBlocker quietAddress(m_address);
    m_addresses->clear();
    m_enabled->setChecked(option && option->m_hasValue);
    m_flag->setChecked(option && option->m_further);
    m_data->clear();
    m_address->clear();
    if (option) {
        if (dhcp::KindOf(*option) == dhcp::ValueKind::kAddressList) {
            for (uint32_t address : option->m_addresses)
                m_addresses->addItem(QString::fromStdString(dhcp::AddressText(address)));
        } else {
            m_data->setText(QString::fromStdString(dhcp::ValueText(*option)));
        }
        m_dataLabel->setText(dhcp::ValueLabel(*option));
    }
    ApplyControlRules();
}

// Works from the current state alone and can be called at any time, in any order. The service's
// options ignore the use-global box, which is hidden for them.
void CDHCPOptionsEditor::ApplyControlRules() {
    bool editable = m_mode == kService || !m_useGlobal->isChecked();
    m_list->setEnabled(editable);
    m_enabled->setEnabled(editable && Current());
    CDHCPOption* option = Current();
    dhcp::ValueKind kind = option ? dhcp::KindOf(*option) : dhcp::ValueKind::kFlag;
    bool list = option && kind == dhcp::ValueKind::kAddressList;
    // The data field serves two purposes: the value of a scalar option, and the server name to
    // resolve for an address list. Only a flag does without it.
    bool data = option && kind != dhcp::ValueKind::kFlag;
    m_flag->setVisible(option && kind == dhcp::ValueKind::kFlag);
    for (QWidget* field : std::initializer_list<QWidget*>{m_dataLabel, m_data})
        field->setVisible(data);
    for (QWidget* field : std::initializer_list<QWidget*>{m_resolve, m_addressLabel, m_address, m_add,
                                                          m_addresses, m_remove, m_up, m_down})
        field->setVisible(list);
    // The Enabled box itself does not depend on this, or an option without a value could never be
    // given one.
    bool live = editable && option && option->m_hasValue;
    for (QWidget* field :
         std::initializer_list<QWidget*>{m_flag, m_dataLabel, m_data, m_addressLabel, m_address, m_addresses})
        field->setEnabled(live);
    // The row is -1 when no address is chosen, which turns Remove, Up and Down off. With three
    // addresses, row 0 allows Down (0 < 2) but not Up, and row 2 allows Up but not Down (2 < 2
    // fails).
    int line = m_addresses->currentRow();
    m_resolve->setEnabled(live && !m_data->text().isEmpty());
    m_add->setEnabled(live && dhcp::ParseAddress(m_address->text().toStdString()).has_value());
    m_remove->setEnabled(live && line >= 0);
    m_up->setEnabled(live && line > 0);
    m_down->setEnabled(live && line >= 0 && line < m_addresses->count() - 1);
    UpdateDefaultButton();
}

// The event is only observed: it goes on to the base class, so the field handles its focus as
// usual.
bool CDHCPOptionsEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) UpdateDefaultButton();
    return QWidget::eventFilter(watched, event);
}

void CDHCPOptionsEditor::UpdateDefaultButton() {
    // Enter in the server name resolves it, in the address adds it; elsewhere it is the dialog's OK.
    auto offer = [](QPushButton* button, QLineEdit* edit) {
        button->setDefault(edit->hasFocus() && button->isVisible() && button->isEnabled());
    };
    // Both buttons are set each time, so moving from one field to the other also takes the default
    // away from the button left behind.
    offer(m_resolve, m_data);
    offer(m_add, m_address);
}

// The result goes into the address field, not into the list. Setting it there enables Add through
// textChanged, and moving the focus makes Add the default, so Enter then adds it. When nothing is
// found the typed name stays for correction.
void CDHCPOptionsEditor::Resolve() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string address = CTrevalloApp::FormatHostAddress(m_data->text().trimmed().toStdString());
    QApplication::restoreOverrideCursor();
    if (address.empty()) return;
    m_address->setText(QString::fromStdString(address));
    m_data->clear();
    m_address->setFocus();
}

// The address is appended to the option and the list box alike, because Remove and Move use one
// row number for both. The new line is chosen only if a line was chosen before.
void CDHCPOptionsEditor::AddAddress() {
    CDHCPOption* option = Current();
    std::optional<uint32_t> address = dhcp::ParseAddress(m_address->text().toStdString());
    if (!option || !address) return;
    bool hadLine = m_addresses->currentRow() >= 0;
    option->m_addresses.push_back(*address);
    m_addresses->addItem(QString::fromStdString(dhcp::AddressText(*address)));
    m_address->clear();
    if (hadLine) m_addresses->setCurrentRow(m_addresses->count() - 1);
    ApplyControlRules();
}

// The removed text returns to the address field, so it can be corrected and added again.
void CDHCPOptionsEditor::RemoveAddress() {
    CDHCPOption* option = Current();
    int line = m_addresses->currentRow();
    if (!option || line < 0 || line >= static_cast<int>(option->m_addresses.size())) return;
    m_address->setText(m_addresses->item(line)->text());
    option->m_addresses.erase(option->m_addresses.begin() + line);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_addresses->takeItem(line);
    // The next address moves up into the choice, or the new last one if the last was removed: of
    // three, removing row 2 gives min(2, 1) = 1. Removing the only one gives min(0, -1) = -1, no
    // choice.
    m_addresses->setCurrentRow(std::min(line, m_addresses->count() - 1));
    ApplyControlRules();
}

// A step of -1 moves up, 1 down; a move past either end does nothing. The option's addresses and
// the two texts are swapped alike, and the choice follows the moved address, so repeated clicks
// carry it further.
void CDHCPOptionsEditor::MoveAddress(int step) {
    CDHCPOption* option = Current();
    int line = m_addresses->currentRow();
    int other = line + step;
    if (!option || line < 0 || other < 0 || other >= static_cast<int>(option->m_addresses.size())) return;
    std::swap(option->m_addresses[static_cast<size_t>(line)],
              option->m_addresses[static_cast<size_t>(other)]);
    QString moved = m_addresses->item(line)->text();
    m_addresses->item(line)->setText(m_addresses->item(other)->text());
    m_addresses->item(other)->setText(moved);
    m_addresses->setCurrentRow(other);
    ApplyControlRules();
}
