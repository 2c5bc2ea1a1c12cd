#include "monitor/widgets/MonitorWindows.h"

#include "monitor/core/MonitorApp.h"

CMonitorWindows::CMonitorWindows(CMonitorApp& app, QObject* parent) : QObject(parent), m_app(app) {}

void CMonitorWindows::Open(int32_t) {}
