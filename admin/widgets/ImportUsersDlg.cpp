/*
 * Takes a text file of users from the file picker to a finished import. ImportUsers picks the file
 * and builds the dialog, whose constructor loads the first line into the mapping and lists its
 * columns; a load error is shown instead of the dialog. The mapping is the shared state: the tree
 * only mirrors it, row for row, and EditMapping writes to both. Commit then plans the whole file
 * against the users and groups listed at that moment and sends the plan.
 */
#include "admin/widgets/ImportUsersDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "admin/core/HelpIds.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserImportPlan.h"
#include "admin/core/UserItems.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FieldMappingDlg.h"
#include "ui/ListStyle.h"
#include "ui/MessageBoxIcon.h"

namespace {

constexpr uint32_t kExclamation = 0x30;
constexpr uint32_t kInformation = 0x40;
constexpr const char* kFolderValue = "UserImportDir";

// The one place the import reads the connection's users and groups: as listed, in arrival order.
struct ListedUsers {
    const ImportRecords& users;
    const ImportRecords& groups;
};
// When the node or either of its two lists is missing, both come back empty, never one without the
// other. The result holds references, so the empty fallback is static: a local one would be gone
// on return.
ListedUsers ListedUsersAndGroups(const CServerConnection& connection) {
    static const ImportRecords kNone;
    CDVUsersAndGroups* both = connection.UsersAndGroups();
    if (!both || !both->Users() || !both->Groups()) return {kNone, kNone};
    return {both->Users()->Records(), both->Groups()->Records()};
}

void ShowBox(QWidget* parent, const std::string& text, uint32_t style) {
    QMessageBox box(MessageBoxIconOf(style), "Import Users", QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    box.exec();
}

}  // namespace

CImportUsersDlg::CImportUsersDlg(std::string path, CServerConnection& connection, QWidget* parent)
    : CCheckedDialog("Import Users", help_id::kImportUsers, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                     parent),
      m_path(std::move(path)),
      m_connection(&connection),
      m_header(new QCheckBox("First &line of file is the header", this)),
      m_list(new QTreeWidget(this)),
      m_mappingButton(new QPushButton("&Mapping...", this)) {
    setWindowIcon(artwork::TreeIcon(214));
    // A connection that goes while the dialog is open ends it as Cancel does, which also ends the
    // exec in ImportUsers.
    connect(&connection, &QObject::destroyed, this, &QDialog::reject);
    // Asked for on opening, not at OK, because Commit looks users up in whatever the lists hold by
    // then.
    if (CDVUsersAndGroups* both = connection.UsersAndGroups())
        if (both->Users()) both->Users()->Refresh();

    auto* intro = new QLabel(
        "In order to import users into Brackenfold you will need to identify data columns.  Select the "
        "columns that should be imported, then select the corresponding user field.",
        this);
    intro->setWordWrap(true);
    Body()->addWidget(intro);
    m_header->setChecked(m_mapping.FirstLineIsHeader());
    connect(m_header, &QCheckBox::toggled, this, [this](bool on) { m_mapping.SetFirstLineIsHeader(on); });
    Body()->addWidget(m_header);

    auto* listLabel = new QLabel("&Field Mapping", this);
    listLabel->setBuddy(m_list);
    m_list->setAccessibleName("Field Mapping");
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ApplyListStyle(*m_list, trevallo::ListStyle());
    m_list->setHeaderLabels({"Column", "Map To"});
    m_list->header()->setStretchLastSection(true);
    m_list->header()->resizeSection(0, 160);
    // Room for the longest field's name beside the column's.
    int longest = 0;
    for (const std::string& choice : CImportUsersMapping::Choices())
        longest = std::max(longest, m_list->fontMetrics().horizontalAdvance(QString::fromStdString(choice)));
    // With a longest choice of 120 pixels and a frame of 1, the minimum is 160 + 120 + 2 + 16 =
    // 298.
    m_list->setMinimumWidth(160 + longest + 2 * m_list->frameWidth() + 16);
    Body()->addWidget(listLabel);
    Body()->addWidget(m_list);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_mappingButton);
    Body()->addLayout(buttonRow);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CImportUsersDlg::UpdateMappingButton);
    // EditMapping works on a single selected row, so the row under the double-click is made
    // current first, which normally replaces a wider selection.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        m_list->setCurrentItem(item);
        EditMapping();
    });
    connect(m_mappingButton, &QPushButton::clicked, this, &CImportUsersDlg::EditMapping);

    // A failure is kept for LoadError and not shown here, as a constructor cannot turn the caller
    // away; ImportUsers asks for it before exec.
    m_loadError = m_mapping.LoadFile(m_path);
    // Rows are appended in the mapping's order, so a tree row's number is also its index in
    // m_mapping. Sorting or filtering the tree would make EditMapping change the wrong column.
    for (size_t row = 0; row < m_mapping.Rows().size(); ++row)
        new QTreeWidgetItem(m_list, {QString::fromStdString(m_mapping.Rows()[row].column),
                                     QString::fromStdString(m_mapping.MapToText(row))});
    UpdateMappingButton();
    // An empty result means no objection. With no column mapped there would be nothing to import,
    // so the check answers with a refusal on the list.
    AddCheck(m_list, [this]() -> std::optional<CRefusal> {
        if (m_mapping.HasMapping()) return std::nullopt;
        return CRefusal{trevallo::kImportNeedsMapping, kExclamation};
    });
}

// The selection gives one index per cell, so a selected row comes twice: rows 3 and 1 arrive as 3,
// 3, 1, 1 and leave as 1, 3. Without the sort, unique would miss repeats that are not neighbours.
std::vector<int> CImportUsersDlg::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CImportUsersDlg::UpdateMappingButton() {
    m_mappingButton->setEnabled(SelectedRows().size() == 1);
}

void CImportUsersDlg::EditMapping() {
    std::vector<int> rows = SelectedRows();
    // Tested again although the button is disabled otherwise, since a double-click gets here
    // without the button.
    if (rows.size() != 1) return;
    auto row = static_cast<size_t>(rows.front());
    CFieldMappingDlg dialog(m_mapping.ChoiceOf(row), this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_mapping.Choose(row, dialog.Choice());
    m_list->topLevelItem(rows.front())->setText(1, QString::fromStdString(m_mapping.MapToText(row)));
}

// Runs the import in one go under the wait cursor, which is restored before any message appears.
// The dialog closes afterwards whether or not the plan was sent.
void CImportUsersDlg::Commit() {
    if (!m_connection) return reject();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ListedUsers listed = ListedUsersAndGroups(*m_connection);
    UserImportPlan plan = PlanUserImportFile(m_path, m_mapping, listed.users, listed.groups);
    // A connection that failed on the way says so itself; the counts would not be true.
    bool sent = SendUserImportPlan(plan, *m_connection);
    QApplication::restoreOverrideCursor();
    // Refuse serves here to tell the outcome, good or bad: message 389 gets the information icon,
    // any other the exclamation mark.
    if (sent) Refuse({plan.messageText, plan.messageId == 389 ? kInformation : kExclamation});
    // The qualified call goes straight to QDialog, past any override of accept.
    QDialog::accept();
}

void ImportUsers(CServerConnection& connection, QWidget* parent) {
    // The picker runs its own event loop, in which the connection can be destroyed; the pointer
    // then turns null and the import stops before the reference is used again.
    QPointer<CServerConnection> open(&connection);
    QFileDialog picker(parent, "Open", QString::fromStdString(trevallo::GetImportFolder(kFolderValue)));
    picker.setFileMode(QFileDialog::ExistingFile);
    picker.setNameFilters(
        {"Text Files (*.txt *.text)", "CSV Files (*.csv)", "Data Files (*.dat)", "All Files (*)"});
    picker.setWindowModality(Qt::ApplicationModal);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty() || !open) return;
    std::string path = picker.selectedFiles().front().toStdString();
    // Stored once a file is chosen, before it is read, so a file that fails to load still sets the
    // folder for next time.
    trevallo::SetImportFolder(kFolderValue, path);
    CImportUsersDlg dialog(path, connection, parent);
    if (dialog.LoadError()) {
        ShowBox(parent, dialog.LoadError()->text, kExclamation);
        return;
    }
    dialog.exec();
}
