#include "monitor/widgets/ICSConfiguration.h"

CICSConfiguration::CICSConfiguration(CMonitorApp& app, QWidget* parent) : CPropPage(app, 0, parent) {}
