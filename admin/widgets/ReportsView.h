// The web-usage reports of an engine (WWW Site Reports and WWW User Reports): a report chosen in the
// combo is built and stopped, limited to users and groups, told which sites to leave out, and its
// result shown as a sorted list with a Total and as a Pareto chart. A site report's rows can be
// left out of the report, banned, or opened in the browser.
#pragma once

#include <QPointer>

#include <memory>
#include <vector>

#include "admin/core/ListSettings.h"
#include "admin/core/ReportCellRules.h"
#include "admin/core/ReportRows.h"
#include "admin/widgets/FormView.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class CDVReports;
class CParetoChart;
class CReport;

class CReportsView : public CDVFormView {
  public:
    static constexpr int32_t kFilterSite = 32829;
    static constexpr int32_t kBanSite = 32830;
    static constexpr int32_t kOpenSite = 32823;
    static constexpr const char* kStop = "&Stop";
    static constexpr const char* kBuild = "&Build Report";

    explicit CReportsView(const ViewContext& context);
    ~CReportsView() override;

    void OnCommand(int32_t command) override;
    bool TakesCommand(int32_t command) const override;
    void ShowContextMenu() override;

    QComboBox* Reports() const { return m_combo; }
    QPushButton* BuildButton() const { return m_build; }
    QPushButton* UsersButton() const { return m_users; }
    QPushButton* ExcludeButton() const { return m_exclude; }
    QTreeWidget* List() const { return m_list; }
    QLabel* Period() const { return m_period; }
    CParetoChart* Chart() const { return m_chart; }
    // The report in the combo; null when none is.
    const CReport* Selected() const;
    // The rows in the list's order.
    const std::vector<ReportRow>& Rows() const { return m_rows; }
    // The menu a right click on a row shows; empty where there is none (the user reports).
    std::vector<int32_t> MenuCommands() const;

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    void OnItemGoing() override;

  private:
    CDVReports* ReportsItem() const;
    CReport* SelectedReport() const;
    int IndexOf(uint32_t identity) const;
    // The selected report when it is still the one of that identity; null otherwise.
    CReport* Still(uint32_t identity) const;
    void OnReport(int32_t hint, const CUpdateHint& data);
    void Take(const CReport& report, bool announced);
    void Show();
    void UpdateButtons();
    void FillList(const CReport& report);
    void FillChart(const CReport& report);
    void ShowRows();
    void SortBy(int column);
    void ClearResult();
    bool Send(const CReport& report, int32_t code) const;

    void Build();
    void LimitUsers();
    void ExcludeSites();
    std::vector<const ReportRow*> SelectedRows(bool withTotal) const;
    void FilterSites();
    void BanSites();
    void OpenSite();
    void TrackMenu(const QPoint& at);

    bool m_perUser;
    CReportCellRules m_cellRules;
    CListSettings m_cellSettings{m_cellRules};
    std::vector<std::unique_ptr<CReport>> m_reports;  // in the combo's order
    std::vector<ReportRow> m_rows;
    int m_sortColumn = 1;
    bool m_sortReversed = false;
    QComboBox* m_combo;
    QPushButton* m_users;
    QPushButton* m_exclude;
    QPushButton* m_build;
    QTreeWidget* m_list;
    QLabel* m_period;
    CParetoChart* m_chart;
};
