// The monitor's windows: the Properties sheet and the Status dialog, opened on the tray's request.
#pragma once

#include <QObject>
#include <cstdint>

class CMonitorApp;

class CMonitorWindows : public QObject {
    Q_OBJECT
  public:
    explicit CMonitorWindows(CMonitorApp& app, QObject* parent = nullptr);

    // 1036 Properties, 1043 Status.
    void Open(int32_t command);

  private:
    CMonitorApp& m_app;
};
