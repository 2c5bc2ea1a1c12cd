// "Vantorix Status": the shared connection in a small window of its own, titled by its state,
// with Connect and Disconnect and, in advanced mode, the way over to the Properties sheet.
// "Position2" keeps where it stood.
#pragma once

#include <QDialog>
#include <cstdint>

class CConnectionPanel;
class CMonitorApp;
class QPushButton;

class CStatusDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int64_t kHelpId = 1050;

    explicit CStatusDlg(CMonitorApp& app, QWidget* parent = nullptr);
    ~CStatusDlg() override;

    CConnectionPanel* Panel() const { return m_panel; }
    QPushButton* AdvancedButton() const { return m_advanced; }

    void done(int result) override;

  signals:
    // A window of the program to open once this one is gone (1036, Properties).
    void windowRequested(int32_t command);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FollowView();
    void SavePosition();

    CMonitorApp& m_app;
    CConnectionPanel* m_panel;
    QPushButton* m_advanced;
    bool m_placed = false;
    bool m_saved = false;
};
