// The Connection page, first of the Properties sheet: the shared connection in detail, Connect and
// Disconnect, and a way over to the smaller Status window.
#pragma once

#include "monitor/widgets/PropPage.h"

class CConnectionPanel;
class QPushButton;

class CConnectionPage : public CPropPage {
    Q_OBJECT
  public:
    static constexpr int64_t kHelpId = 103;

    explicit CConnectionPage(CMonitorApp& app, QWidget* parent = nullptr);

    CConnectionPanel* Panel() const { return m_panel; }
    QPushButton* StatusOnlyButton() const { return m_statusOnly; }

  signals:
    // "Status Only...": the sheet closes as Cancel and the Status window opens.
    void statusOnlyRequested();

  private:
    CConnectionPanel* m_panel;
    QPushButton* m_statusOnly;
};
