/*
 * Lists the engine's IP ranges and lets the user add or remove them. The list mirrors the engine:
 * OnAdd and OnRemove only send commands, and rows change when the engine's events reach
 * OnEngineMessage. Ranges are told apart by their id, which RowOf looks up both to skip duplicates
 * and to find a deleted row. UpdateButtons runs after each change to the fields, the selection or
 * the rows, so that the buttons fit what can be done.
 */
#include "monitor/widgets/IpRangesPropPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "monitor/core/MonitorStrings.h"
#include "monitor/core/ReadMonitorObject.h"
#include "monitor/widgets/PageHelp.h"
#include "platform/StringTable.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/IpRange.h"
#include "shared/records/MonitorCodes.h"
#include "ui/core/DialogListModel.h"

namespace {

QString RangeText(const CDVObject& record, int column) {
    // The cast is sound because this page puts nothing but CIpRange records into the model.
    const auto& range = static_cast<const CIpRange&>(record);
    return QString::fromStdString(column == 0 ? range.m_firstAddress : range.m_lastAddress);
}

bool IsRangeEnd(const QString& text) {
    uint32_t address;
    // Only the success of the parse counts here; the converted number is dropped.
    return ParseDottedAddress(text.toStdString(), address);
}

}  // namespace

CIpRangesPropPage::CIpRangesPropPage(CMonitorApp& app, QWidget* parent)
    : CPropPage(app, pagehelp::kIpRanges, parent),
      m_channel(app),
      // Lines stay in the engine's order.
      m_model(new CDialogListModel(
          {{QStringLiteral("Lower Address"), 120}, {QStringLiteral("Upper Address"), 120}}, RangeText,
          [](const CDVObject&, const CDVObject&, int) { return 0; }, this)) {
    setWindowTitle(QStringLiteral("IP Ranges"));
}

void CIpRangesPropPage::OnInitPage() {
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeView(this);
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAccessibleName(QStringLiteral("IP Ranges"));
    layout->addWidget(m_list);

    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    m_lower = new QLineEdit(this);
    m_upper = new QLineEdit(this);
    auto* lowerLabel = new QLabel(QStringLiteral("&Lower Address:"), this);
    auto* upperLabel = new QLabel(QStringLiteral("&Upper Address:"), this);
    lowerLabel->setBuddy(m_lower);
    upperLabel->setBuddy(m_upper);
    fields->addRow(lowerLabel, m_lower);
    fields->addRow(upperLabel, m_upper);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_add = new QPushButton(QStringLiteral("A&dd"), this);
    m_remove = new QPushButton(QStringLiteral("&Remove"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and could then take Enter
    // from the sheet's own default button.
    m_add->setAutoDefault(false);
    m_remove->setAutoDefault(false);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);

    connect(m_add, &QPushButton::clicked, this, &CIpRangesPropPage::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CIpRangesPropPage::OnRemove);
    connect(m_lower, &QLineEdit::textChanged, this, &CIpRangesPropPage::UpdateButtons);
    connect(m_upper, &QLineEdit::textChanged, this, &CIpRangesPropPage::UpdateButtons);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CIpRangesPropPage::UpdateButtons);
    // Enter in an address adds it, as Add is the default button there.
    m_lower->installEventFilter(this);
    m_upper->installEventFilter(this);
    UpdateButtons();
    // Sent last, when the list and the signals are ready; the ranges come back as separate
    // MON_EVT_IP_RANGE messages.
    m_channel.SendCode(MON_CMD_LIST_IP_RANGES);
}

bool CIpRangesPropPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_add->isEnabled()) {
            OnAdd();
            // Reporting the key as handled stops it from going on to the dialog, where Enter could
            // press the default button and close the sheet. With Add disabled the key takes its
            // normal way.
            return true;
        }
    }
    return CPropPage::eventFilter(watched, event);
}

int CIpRangesPropPage::SelectedRow() const {
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CIpRangesPropPage::UpdateButtons() {
    // Tests only that both fields hold text; whether they are addresses is left to OnAdd, so that
    // a bad one gets a message and not just a grey button.
    m_add->setEnabled(!m_lower->text().isEmpty() && !m_upper->text().isEmpty());
    m_remove->setEnabled(SelectedRow() >= 0);
}

void CIpRangesPropPage::OnAdd() {
    if (!IsRangeEnd(m_lower->text()) || !IsRangeEnd(m_upper->text())) {
        // One box at a time is enough. The fields keep their text, so the user can correct it.
        if (m_box) return;
        monitorstrings::Register();
        // Not modal: the program's loop runs on while the box is open.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vantorix"),
                                    QString::fromStdString(LoadString(monitorstrings::kInvalidAddress)),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        m_box = box;
        box->open();
        return;
    }
    CIpRange range(m_lower->text().toStdString(), m_upper->text().toStdString());
    // No row is added here: the range appears once the engine announces it, with the id that a
    // later removal is matched by.
    m_channel.SendObject(range, MON_CMD_ADD_IP_RANGE);
    // Clearing raises textChanged, which disables Add again through UpdateButtons.
    m_lower->clear();
    m_upper->clear();
}

void CIpRangesPropPage::OnRemove() {
    int row = SelectedRow();
    // The row stays in the list until the engine confirms with MON_EVT_IP_RANGE_DELETED.
    if (row >= 0) m_channel.SendObject(m_model->Record(row), MON_CMD_DELETE_IP_RANGE);
}

void CIpRangesPropPage::OnEngineMessage(const CDVMessage& message) {
    // Before OnInitPage there is no list and there are no buttons to update.
    if (!IsCreated()) return;
    if (message.m_code == MON_EVT_IP_RANGE) {
        std::unique_ptr<CIpRange> range = ReadMonitorObject<CIpRange>(message, RUNTIME_CLASS(CIpRange));
        // Another window's listing on the same connection names ranges this page holds already.
        if (!range || RowOf(range->GetId()) >= 0) return;
        m_model->Add(*range);
        UpdateButtons();
    } else if (message.m_code == MON_EVT_IP_RANGE_DELETED) {
        OnRangeDeleted(message.Identity());
    }
}

// Returns -1 for an id not listed. The first match is enough, as OnEngineMessage adds no id twice.
int CIpRangesPropPage::RowOf(uint32_t id) const {
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->Record(row).GetId() == id) return row;
    return -1;
}

void CIpRangesPropPage::OnRangeDeleted(uint32_t id) {
    int row = RowOf(id);
    if (row < 0) return;
    // Read before the removal, which itself changes the selection and the row numbers.
    bool selected = SelectedRow() == row;
    m_model->Remove(row);
    int count = m_model->rowCount();
    // The selection passes to the row that moved up, or to the new last one. With three rows and
    // row 2 removed, count is 2 and min(2, 1) selects row 1; removing row 0 selects the new row 0.
    // If another row was selected, it is left alone.
    if (selected && count > 0)
        m_list->selectionModel()->select(m_model->index(std::min(row, count - 1), 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Needed in every case, for instance to disable Remove when the last range has gone.
    UpdateButtons();
}
