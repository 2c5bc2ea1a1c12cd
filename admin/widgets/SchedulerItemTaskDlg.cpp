/*
 * Edits what one task does and shows its status. OnInitPage copies the task into the controls,
 * ValidatePage checks depth, name and address, and OnOK writes the controls back, so the check has
 * to come first. Which controls are visible depends on the task's kind, the address and the
 * operation, and is worked out again when either of the last two changes. The users and groups go
 * another way: ApplyTo puts them into the task as soon as its own dialog is accepted.
 */
#include "admin/widgets/SchedulerItemTaskDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FavoritesPicker.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/SchedulerItem.h"
#include "ui/core/Form.h"

namespace {

constexpr int32_t kApplyToIconId = 5028;
constexpr int32_t kMaxDepth = 32000;

// The buddy is what lets the & letter in the text move the focus to that field.
QLabel* Label(const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CSchedulerItemTaskDlg::CSchedulerItemTaskDlg(CSchedulerItem& task, const CServerConnection* connection,
                                             QWidget* parent)
    : CPropertyPage(help_id::kTaskPage, parent),
      m_task(task),
      m_connection(connection),
      m_name(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_address(new QLineEdit(this)),
      m_favorites(new QPushButton("&Import from Favorites...", this)),
      m_depth(new QLineEdit(this)),
      m_operation(new QComboBox(this)),
      m_applyTo(new QPushButton("Users and Groups...", this)),
      m_enabled(new QCheckBox("&Enabled (scheduled task runs at specified time)", this)),
      m_deleteWhenDone(new QCheckBox("De&lete the scheduled task when finished.", this)),
      m_status(new QLineEdit(this)) {
    setWindowTitle("Task");
    m_addressText = Label("&Address:", m_address);
    m_depthText = Label("De&pth:", m_depth);
    m_operationText = Label("Maintenance &Operation:", m_operation);
    m_applyToText = Label("Apply &To:", m_applyTo);
    m_applyTo->setIcon(artwork::TreeIcon(kApplyToIconId));
    m_status->setReadOnly(true);
    // The position in Operations is the value kept in m_action, so the list goes in whole and in
    // its own order.
    for (const std::string& operation : scheduler::Operations())
        m_operation->addItem(QString::fromStdString(operation));
    auto* grid = new QGridLayout;
    // The counter moves on with the last widget of each line, so a line can be put in without
    // renumbering those below it.
    int row = 0;
    grid->addWidget(Label("&Name:", m_name), row, 0);
    grid->addWidget(m_name, row++, 1, 1, 2);
    grid->addWidget(Label("&Description:", m_description), row, 0);
    grid->addWidget(m_description, row++, 1, 1, 2);
    grid->addWidget(m_addressText, row, 0);
    grid->addWidget(m_address, row++, 1, 1, 2);
    grid->addWidget(m_favorites, row++, 2);
    grid->addWidget(m_depthText, row, 0);
    grid->addWidget(m_depth, row++, 1);
    grid->addWidget(m_operationText, row, 0);
    grid->addWidget(m_operation, row++, 1, 1, 2);
    grid->addWidget(m_applyToText, row, 0);
    grid->addWidget(m_applyTo, row++, 1);
    grid->addWidget(Label("Status:", m_status), row, 0);
    grid->addWidget(m_status, row++, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_enabled);
    layout->addWidget(m_deleteWhenDone);
    layout->addStretch(1);
    // VisibleControls looks at the address too, so it is asked again after each edit of the text.
    connect(m_address, &QLineEdit::textChanged, this, &CSchedulerItemTaskDlg::ApplyVisibility);
    connect(m_operation, &QComboBox::currentIndexChanged, this, &CSchedulerItemTaskDlg::ApplyVisibility);
    connect(m_favorites, &QPushButton::clicked, this, &CSchedulerItemTaskDlg::ImportFavorite);
    connect(m_applyTo, &QPushButton::clicked, this, &CSchedulerItemTaskDlg::ApplyTo);
}

// The page has no control for the kind: it comes from the task and OnOK does not write it.
int32_t CSchedulerItemTaskDlg::Kind() const {
    return m_task.m_maintenance;
}

void CSchedulerItemTaskDlg::OnInitPage() {
    m_name->setText(QString::fromStdString(m_task.m_name));
    m_description->setText(QString::fromStdString(m_task.m_description));
    m_address->setText(QString::fromStdString(m_task.m_address));
    m_depth->setText(QString::number(m_task.m_depth));
    m_operation->setCurrentIndex(m_task.m_action);
    m_enabled->setChecked(m_task.m_enabled != 0);
    m_deleteWhenDone->setChecked(m_task.m_deleteWhenFinished != 0);
    // For display only: the field is read-only and OnOK does not read it.
    m_status->setText(QString::fromStdString(scheduler::StatusText(m_task)));
    m_applyTo->setEnabled(m_connection != nullptr);
    // The setters above may already have run this on half-filled controls; this last call sees
    // them all.
    ApplyVisibility();
}

void CSchedulerItemTaskDlg::ApplyVisibility() {
    // Hiding a control does not clear it: OnOK still stores the address and depth of hidden
    // fields.
    scheduler::TaskControls shown =
        scheduler::VisibleControls(Kind(), m_address->text().toStdString(), m_operation->currentIndex());
    for (QWidget* field : std::initializer_list<QWidget*>{m_addressText, m_address, m_favorites})
        field->setVisible(shown.address);
    m_depthText->setVisible(shown.depth);
    m_depth->setVisible(shown.depth);
    m_operationText->setVisible(shown.operation);
    m_operation->setVisible(shown.operation);
    m_applyToText->setVisible(shown.applyTo);
    m_applyTo->setVisible(shown.applyTo);
}

void CSchedulerItemTaskDlg::ImportFavorite() {
    std::optional<CFavorite> favorite = BrowseFavoritesUrl(this);
    if (!favorite) return;
    m_name->setText(favorite->name);
    // A changed address fires textChanged, so the visible controls follow it at once. The
    // description keeps what it had.
    m_address->setText(favorite->url);
}

void CSchedulerItemTaskDlg::ApplyTo() {
    if (!m_connection) return;
    // The dialog works on a copy, so Cancel leaves the task's own selection as it was.
    CUsersAndGroups selection = m_task.m_selection;
    CUsersAndGroupsDlg sheet(selection, *m_connection, kApplyToIconId, "Apply Task To", "Task", this);
    if (sheet.exec() == QDialog::Accepted) m_task.m_selection.CopyFrom(selection);
}

bool CSchedulerItemTaskDlg::ValidatePage() {
    if (!IsCreated()) return true;
    // Depth comes before name and address, so when several fields are wrong the user hears of the
    // depth first.
    if (auto refusal = scheduler::CheckNumber(m_depth->text().toStdString(), 0, kMaxDepth))
        return scheduler::Refuse(this, *refusal, m_depth);
    std::string name = m_name->text().toStdString();
    std::string address = m_address->text().toStdString();
    // The refusal does not say which field it is about, so the focus is worked out here: an empty
    // name gets it, even if the address is empty too, and otherwise the address does.
    if (auto refusal = scheduler::CheckTask(Kind(), name, address))
        return scheduler::Refuse(this, *refusal, name.empty() ? m_name : m_address);
    return true;
}

void CSchedulerItemTaskDlg::OnOK() {
    if (!IsCreated()) return;
    // For kind 0 the combo's index does not reach the task, and m_action keeps its value.
    if (Kind() != 0) m_task.m_action = m_operation->currentIndex();
    m_task.m_name = m_name->text().toStdString();
    m_task.m_description = m_description->text().toStdString();
    m_task.m_address = m_address->text().toStdString();
    m_task.m_enabled = m_enabled->isChecked() ? 1 : 0;
    m_task.m_deleteWhenFinished = m_deleteWhenDone->isChecked() ? 1 : 0;
    // Text that does not parse keeps the old depth; falling back to 0 would store a depth that
    // ValidatePage accepts as a real one.
    m_task.m_depth = ParseDialogInt(m_depth->text().toStdString()).value_or(m_task.m_depth);
}
