/*
 * Keeps a private copy of each report the item holds and shows the one selected in the combo as a
 * list and a chart. Changes arrive through OnReport, which updates the copies and the combo
 * together; a change of selection or new results leads to Show, which refills or clears the
 * display. The commands work the other way: they edit the view's copy and send it to the engine
 * through the item. The position in the combo is the index into m_reports, and each list row
 * carries its index into m_rows, so each pair has to change in step.
 */
#include "admin/widgets/ReportsView.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/ReportDisplay.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TextHelpers.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/UserItems.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ExcludeSitesDlg.h"
#include "admin/widgets/ParetoChart.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/Site.h"
#include "shared/records/WWWReports.h"
#include "ui/ListStyle.h"
#include "ui/PopupMenuBuilder.h"

namespace {

constexpr int32_t kSelectionIcon = 5028;
constexpr int32_t kExcludeIcon = 284;
constexpr const char* kPeriod = "Reporting Period: %1  -->  %2";
constexpr const char* kNotAHost = "\"%1\" is not a host name; it cannot be opened as a site.";
constexpr int kRowRole = Qt::UserRole;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// m_cellRules is built from m_perUser, and m_cellSettings from m_cellRules, so these three members
// have to stay declared in that order.
CReportsView::CReportsView(const ViewContext& context)
    : CDVFormView(context, help_id::kReports),
      m_perUser(context.item && context.item->TypeCode() == item_type::kUserReports),
      m_cellRules(m_perUser) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel("&Report:", this);
    m_combo = new QComboBox(this);
    label->setBuddy(m_combo);
    m_users = new QPushButton(artwork::TreeIcon(kSelectionIcon), "&Users...", this);
    m_exclude = new QPushButton(artwork::TreeIcon(kExcludeIcon), "E&xclude Sites...", this);
    m_build = new QPushButton(kBuild, this);
    top->addWidget(label);
    top->addWidget(m_combo, 1);
    top->addWidget(m_users);
    top->addWidget(m_exclude);
    top->addWidget(m_build);
    layout->addLayout(top);

    m_list = new QTreeWidget(this);
    m_list->setAccessibleName("Report cells");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setColumnCount(2);
    // The second title is only a start; FillList replaces it with the title of the report shown.
    m_list->setHeaderLabels({m_cellRules.Columns()[0].title, m_cellRules.Columns()[1].title});
    m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    for (int column = 0; column < 2; ++column)
        m_list->setColumnWidth(column, m_cellSettings.ColumnWidth(column));
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMinimumWidth(176 + 75 + 8);
    ApplyListStyle(*m_list, trevallo::ListStyle());
    m_chart = new CParetoChart(this);
    auto* body = new QHBoxLayout;
    body->addWidget(m_list);
    body->addWidget(m_chart, 1);
    layout->addLayout(body, 1);
    m_period = new QLabel(this);
    layout->addWidget(m_period);

    // Connected before any report is taken below, because the first item added to the combo
    // selects itself and this signal is what shows it.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { Show(); });
    connect(m_build, &QPushButton::clicked, this, [this] { Build(); });
    connect(m_users, &QPushButton::clicked, this, [this] { LimitUsers(); });
    connect(m_exclude, &QPushButton::clicked, this, [this] { ExcludeSites(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_list->itemAt(at)) TrackMenu(m_list->viewport()->mapToGlobal(at));
    });

    // The selection sheet shows both lists.
    if (CServerConnection* connection = Connection(); connection && connection->UsersAndGroups()) {
        connection->UsersAndGroups()->Users()->Refresh();
        connection->UsersAndGroups()->Groups()->Refresh();
    }
    if (CDVReports* item = ReportsItem()) {
        for (const auto& record : item->Records())
            Take(static_cast<const CReport&>(*record), false);
        // The callback captures this view, so the destructor has to take it back.
        item->SetView([this](int32_t hint, const CUpdateHint& data) { OnReport(hint, data); });
    }
    // Covers an item without reports, where the combo never signals and the buttons would
    // otherwise keep their initial state.
    Show();
}

CReportsView::~CReportsView() {
    for (int column = 0; column < 2; ++column)
        m_cellSettings.SetColumnWidth(column, m_list->columnWidth(column));
    // The item may outlive the view; an empty callback stops it from calling into a destroyed
    // object.
    if (CDVReports* item = ReportsItem()) item->SetView({});
}

void CReportsView::OnItemGoing() {
    // The item already let go of its reports; so does the view.
    m_reports.clear();
    // The reports are cleared first, so a signal sent by the combo here finds no report and Show
    // clears the display.
    m_combo->clear();
    Show();
}

CDVReports* CReportsView::ReportsItem() const {
    // Gives null both when there is no item and when the item is of another type; callers treat
    // the two alike.
    return dynamic_cast<CDVReports*>(Item());
}

const CReport* CReportsView::Selected() const {
    return SelectedReport();
}

CReport* CReportsView::SelectedReport() const {
    int index = m_combo->currentIndex();
    // The index is -1 for an empty combo, and can exceed the reports while the two are being
    // emptied one after the other, so both ends are tested.
    return index >= 0 && index < static_cast<int>(m_reports.size()) ? m_reports[index].get() : nullptr;
}

// Used after a modal dialog, during which OnReport may have deleted the report or the selection
// may have moved. The earlier pointer may then dangle, so the report is looked up afresh; null
// means the edit is dropped.
CReport* CReportsView::Still(uint32_t identity) const {
    CReport* report = SelectedReport();
    return report && report->GetId() == identity ? report : nullptr;
}

int CReportsView::IndexOf(uint32_t identity) const {
    for (size_t i = 0; i < m_reports.size(); ++i)
        if (m_reports[i]->GetId() == identity) return static_cast<int>(i);
    return -1;
}

void CReportsView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    CDVFormView::OnUpdate(hint, data);
    if (hint != HINT_CHART_SETTINGS) return;
    m_chart->ReadColors();
    // The chart is filled again because the cell limit is read from the settings each time. A
    // report being built has its result cleared and stays blank.
    if (const CReport* report = Selected(); report && !report->m_building) FillChart(*report);
}

void CReportsView::OnReport(int32_t hint, const CUpdateHint& data) {
    switch (hint) {
        case HINT_REPORT_ADDED:
        case HINT_REPORT_CHANGED:
        case HINT_REPORT_UPDATED:
            if (data.record) Take(static_cast<const CReport&>(*data.record), hint == HINT_REPORT_UPDATED);
            break;
        case HINT_REPORT_DELETED:
            // A deletion is identified by the message's identity; without a message, or for an
            // unknown report, the index is -1 and nothing happens.
            if (int index = data.message ? IndexOf(data.message->Identity()) : -1; index >= 0) {
                // The report goes before its combo entry, because removing the entry can select
                // another one and call Show, which must already find the shifted positions.
                m_reports.erase(m_reports.begin() + index);
                m_combo->removeItem(index);
            }
            break;
        default:
            break;
    }
}

// A report new to the view is appended (and shown when it is the first); a known one takes the
// new values, and its result is shown again when `resultsNew` and it is the selected one.
void CReportsView::Take(const CReport& report, bool resultsNew) {
    int index = IndexOf(report.GetId());
    if (index < 0) {
        // Stored before the combo entry is added: for the first report addItem runs Show at once,
        // and that reads m_reports[0].
        m_reports.push_back(CopyRecord(report));
        // The first report added is selected, which shows it.
        m_combo->addItem(Text(report.m_name));
        return;
    }
    // Copying into the existing object keeps its address and its place, so the combo's order still
    // matches.
    m_reports[index]->CopyFrom(report);
    if (m_combo->itemText(index) != Text(report.m_name)) m_combo->setItemText(index, Text(report.m_name));
    // A change without new results leaves the list and its sorting alone, but m_building may have
    // turned, so the buttons are still brought up to date.
    if (resultsNew && index == m_combo->currentIndex())
        Show();
    else
        UpdateButtons();
}

void CReportsView::Show() {
    UpdateButtons();
    const CReport* report = Selected();
    if (!report || report->m_building) {
        ClearResult();
        return;
    }
    FillList(*report);
    FillChart(*report);
}

void CReportsView::ClearResult() {
    // Rows and list items are cleared together, since the items hold indexes into m_rows.
    m_rows.clear();
    m_list->clear();
    m_chart->RemoveAllCells();
    m_period->clear();
}

void CReportsView::UpdateButtons() {
    const CReport* report = Selected();
    const bool building = report && report->m_building;
    if (m_build->text() != (building ? kStop : kBuild)) m_build->setText(building ? kStop : kBuild);
    // The button stays enabled during a build because it then serves as Stop; the two editing
    // buttons do not.
    m_build->setEnabled(report != nullptr);
    m_users->setEnabled(report && !building);
    m_exclude->setEnabled(report && !building);
    // The menu commands depend on whether a report is selected, so whoever listens has to ask
    // again.
    emit commandsChanged();
}

void CReportsView::FillList(const CReport& report) {
    QString title = CReportDisplay(report).Title();
    if (m_list->headerItem()->text(1) != title) m_list->headerItem()->setText(1, title);
    m_rows = ReportListRows(report);
    // Each new result starts with the largest values first, whatever sorting the user had chosen;
    // -1 then sorts without counting as a click.
    m_sortColumn = 1;
    m_sortReversed = false;
    SortBy(-1);
}

void CReportsView::SortBy(int column) {
    if (column >= 0) {
        // Has to be worked out before m_sortColumn changes. From the initial state (column 1, not
        // reversed) a click on column 1 reverses it; a click on column 0 instead gives names from
        // A to Z, and a second one there turns them round.
        m_sortReversed = column == m_sortColumn && !m_sortReversed;
        m_sortColumn = column;
    }
    // A stable sort leaves rows that compare equal in the order they had before.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const ReportRow& a, const ReportRow& b) {
        return ReportRowBefore(a, b, m_sortColumn, m_sortReversed);
    });
    // Names read A to Z, values largest first; a second click turns either round.
    bool descending = (m_sortColumn == 1) != m_sortReversed;
    m_list->header()->setSortIndicator(m_sortColumn, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    ShowRows();
}

void CReportsView::ShowRows() {
    m_list->clear();
    const CReport* report = Selected();
    if (!report) return;
    CReportDisplay display(*report);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        auto* item =
            new QTreeWidgetItem(m_list, {Text(m_rows[i].name), Text(display.Format(m_rows[i].value))});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // SelectedRows finds the row by this index, which holds only until m_rows is sorted or
        // replaced; that is why SortBy ends by rebuilding the list.
        item->setData(0, kRowRole, static_cast<qulonglong>(i));
    }
}

void CReportsView::FillChart(const CReport& report) {
    CReportDisplay::Measure measure = CReportDisplay(report).GetMeasure();
    // Captures the measure by value and not the report, since the chart keeps the function after
    // this call and the report may be deleted.
    m_chart->SetFormatter([measure](uint64_t value) { return CReportDisplay::Format(measure, value); });
    std::vector<ParetoCell> cells;
    for (ReportChartCell& cell : ReportChartCells(report, trevallo::MaxParetoCells()))
        cells.push_back({std::move(cell.label), cell.value, std::move(cell.valueText), {}});
    // Read before the cells are moved into the chart; the period is shown only when there is
    // something to chart.
    const bool shown = !cells.empty();
    m_chart->SetCells(std::move(cells));
    m_period->setText(shown ? QString(kPeriod).arg(Text(report.m_firstTime.FormatDateTime(false)),
                                                   Text(report.m_lastTime.FormatDateTime(false)))
                            : QString());
}

bool CReportsView::Send(const CReport& report, int32_t code) const {
    CDVReports* item = ReportsItem();
    return item && item->SendReport(report, code);
}

void CReportsView::Build() {
    const CReport* report = Selected();
    if (!report) return;
    if (report->m_building) {
        // m_building is not touched here. The button changes back when the report's new state
        // comes in through Take.
        Send(*report, CFG_STOP_REPORT);
        return;
    }
    ClearResult();
    Send(*report, CFG_BUILD_REPORT);
}

void CReportsView::LimitUsers() {
    CReport* report = SelectedReport();
    CServerConnection* connection = Connection();
    if (!report || !connection) return;
    const uint32_t identity = report->GetId();
    // The sheet edits a copy, so Cancel leaves the report as it was. The identity is kept because
    // the report pointer may not survive the sheet's event loop.
    CUsersAndGroups copy(report->m_selection);
    CUsersAndGroupsDlg sheet(copy, *connection, kSelectionIcon, "Limit Report to These Users and Groups",
                             "report", this);
    // The report may have gone while the sheet was open.
    if (sheet.exec() != QDialog::Accepted || !(report = Still(identity))) return;
    report->m_selection.CopyFrom(copy);
    Send(*report, CFG_MODIFY_REPORT);
}

void CReportsView::ExcludeSites() {
    CReport* report = SelectedReport();
    if (!report) return;
    const uint32_t identity = report->GetId();
    std::vector<std::string> sites = report->m_ignoredSites;
    CExcludeSitesDlg dialog(sites, this);
    // The dialog works on the local list, which replaces the report's only after OK and only if
    // that report is still selected.
    if (dialog.exec() != QDialog::Accepted || !(report = Still(identity))) return;
    report->m_ignoredSites = sites;
    Send(*report, CFG_MODIFY_REPORT);
}

// The pointers lead into m_rows and are good only until the rows are sorted, replaced or cleared,
// so callers use them at once.
std::vector<const ReportRow*> CReportsView::SelectedRows(bool withTotal) const {
    std::vector<const ReportRow*> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        size_t index = item->data(0, kRowRole).toULongLong();
        if (index < m_rows.size() && (withTotal || !m_rows[index].total)) rows.push_back(&m_rows[index]);
    }
    return rows;
}

std::vector<int32_t> CReportsView::MenuCommands() const {
    if (m_perUser || !Selected()) return {};
    std::vector<int32_t> commands = {kFilterSite, kBanSite};
    // Opening needs exactly one selected row, and not the Total. A site selected with the Total
    // counts 2 and 1, the Total alone 1 and 0; neither offers the command.
    if (SelectedRows(true).size() == 1 && SelectedRows(false).size() == 1) commands.push_back(kOpenSite);
    return commands;
}

void CReportsView::TrackMenu(const QPoint& at) {
    CPopupMenuBuilder menu;
    for (int32_t command : MenuCommands()) {
        const char* text = command == kFilterSite ? "&Filter Site From Report"
                           : command == kBanSite  ? "&Ban Site From Access"
                                                  : "&Open Site";
        menu.AddTail(command, 0, 0, text);
    }
    if (menu.Items().empty()) return;
    // A result of 0 means nothing was chosen. OnCommand checks the command again, as the report
    // may have gone while the menu was open.
    if (int32_t command = menu.TrackPopup(this, at, Menus())) OnCommand(command);
}

void CReportsView::ShowContextMenu() {
    QTreeWidgetItem* current = m_list->currentItem();
    if (!current) return;
    // Without a mouse position the menu opens at the top left corner of the current row.
    TrackMenu(m_list->viewport()->mapToGlobal(m_list->visualItemRect(current).topLeft()));
}

bool CReportsView::TakesCommand(int32_t command) const {
    // The current row is needed as well, because ShowContextMenu places the menu by it.
    if (command == cmd::kContextMenu) return !MenuCommands().empty() && m_list->currentItem();
    if (command == kFilterSite || command == kBanSite || command == kOpenSite) {
        std::vector<int32_t> commands = MenuCommands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    return CDVFormView::TakesCommand(command);
}

void CReportsView::OnCommand(int32_t command) {
    if (!TakesCommand(command)) return;
    switch (command) {
        case cmd::kContextMenu:
            ShowContextMenu();
            break;
        case kFilterSite:
            FilterSites();
            break;
        case kBanSite:
            BanSites();
            break;
        case kOpenSite:
            OpenSite();
            break;
        default:
            break;
    }
}

void CReportsView::FilterSites() {
    CReport* report = SelectedReport();
    if (!report) return;
    // Compares without regard to case and reads the list as it grows, so two selected rows that
    // differ only in case add one entry.
    auto listed = [&](const std::string& name) {
        return std::any_of(report->m_ignoredSites.begin(), report->m_ignoredSites.end(),
                           [&](const std::string& site) {
                               return QString::compare(Text(site), Text(name), Qt::CaseInsensitive) == 0;
                           });
    };
    for (const ReportRow* row : SelectedRows(false))
        if (!listed(row->name)) report->m_ignoredSites.push_back(row->name);
    // Sent once after the loop, with all the added names in a single change.
    Send(*report, CFG_MODIFY_REPORT);
}

void CReportsView::BanSites() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    // Each selected site becomes a record and a message of its own, leaving out the Total; the
    // report itself is not changed.
    for (const ReportRow* row : SelectedRows(false)) {
        CSite site;
        site.m_name = row->name;
        site.m_address = row->name;
        site.m_banned = 1;
        site.m_ignoreCase = 1;
        site.m_banByString = 1;
        connection->SendObject(site, CFG_ADD_SITE);
    }
}

void CReportsView::OpenSite() {
    std::vector<const ReportRow*> rows = SelectedRows(false);
    if (rows.size() != 1) return;
    // Row names are not always host names; when no address can be made from one, the user is told
    // and nothing is opened.
    std::optional<std::string> address = SiteAddress(rows.front()->name);
    if (!address) {
        QMessageBox::warning(this, "Open Site", QString(kNotAHost).arg(Text(rows.front()->name)));
        return;
    }
    // Handed to the desktop as a URL: no shell reads it.
    QDesktopServices::openUrl(QUrl(Text(*address)));
}
