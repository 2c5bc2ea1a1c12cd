// The monitor's windows: the Properties sheet, the Status dialog and About, opened on the tray's
// request.
// One of each at a time: asking again brings the open one to the front. Neither holds the event
// loop, so the program's timer and sockets run on while they are open.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

#include "monitor/widgets/PropertiesDlg.h"
#include "monitor/widgets/StatusDlg.h"

class CMonitorApp;

class CMonitorWindows : public QObject {
    Q_OBJECT
  public:
    explicit CMonitorWindows(CMonitorApp& app, QObject* parent = nullptr);
    ~CMonitorWindows() override;

    // 1036 Properties, 1043 Status, 1042 About.
    void Open(int32_t command);

    CPropertiesDlg* PropertiesSheet() const { return m_sheet; }
    CStatusDlg* StatusDialog() const { return m_status; }

  private:
    void OpenProperties();
    void OpenStatus();

    CMonitorApp& m_app;
    QPointer<CPropertiesDlg> m_sheet;
    QPointer<CStatusDlg> m_status;
    // The sheet's page in front when it last closed, for the program's life.
    int m_lastPage = 0;
};
