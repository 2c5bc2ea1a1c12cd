// The LAN test page: the speed of the path to the engine's computer. The test itself is CLanTest;
// the page shows its figures and buttons.
#pragma once

#include "monitor/core/LanTest.h"
#include "monitor/widgets/PropPage.h"

class QLabel;
class QPushButton;

class CTestLan : public CPropPage {
    Q_OBJECT
  public:
    static constexpr int64_t kHelpId = 1052;

    explicit CTestLan(CMonitorApp& app, QWidget* parent = nullptr);

    CLanTest& Test() { return m_test; }

    // OK and Apply end a running test.
    void OnOK() override;

  private:
    void UpdateControls();
    void ShowResults();

    CLanTest m_test;
    QPushButton* m_start;
    QPushButton* m_stop;
    QLabel* m_sendLabel;
    QLabel* m_receiveLabel;
    QLabel* m_sendResults;
    QLabel* m_receiveResults;
};
