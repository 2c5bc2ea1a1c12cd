// The IP Ranges page: the client addresses the monitor engine admits. The list is the engine's: Add
// and Remove ask the engine, and a line comes or goes when the engine says it did (to every
// monitor of its listener), so two monitors never disagree.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include "monitor/widgets/PageChannel.h"
#include "monitor/widgets/PropPage.h"

class CDialogListModel;
class QLineEdit;
class QPushButton;
class QTreeView;

class CIpRangesPropPage : public CPropPage {
    Q_OBJECT
  public:
    explicit CIpRangesPropPage(CMonitorApp& app, QWidget* parent = nullptr);

    void OnEngineMessage(const CDVMessage& message) override;
    CDialogListModel& Model() const { return *m_model; }
    QTreeView* List() const { return m_list; }
    QLineEdit* Lower() const { return m_lower; }
    QLineEdit* Upper() const { return m_upper; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    // The refusal of a bad address, while it is open.
    QMessageBox* OpenBox() const { return m_box; }

  protected:
    void OnInitPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnAdd();
    void OnRemove();
    void OnRangeDeleted(uint32_t id);
    void UpdateButtons();
    int SelectedRow() const;
    // The line of the engine's range, -1 when none.
    int RowOf(uint32_t id) const;

    CPageChannel m_channel;
    CDialogListModel* m_model;
    QTreeView* m_list = nullptr;
    QLineEdit* m_lower = nullptr;
    QLineEdit* m_upper = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPointer<QMessageBox> m_box;
};
