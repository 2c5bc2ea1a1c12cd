#include "monitor/widgets/ServerOptions.h"

CServerOptions::CServerOptions(CMonitorApp& app, QWidget* parent) : CPropPage(app, 0, parent) {}
