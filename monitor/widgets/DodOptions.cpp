#include "monitor/widgets/DodOptions.h"

CDodOptions::CDodOptions(CMonitorApp& app, QWidget* parent) : CPropPage(app, 0, parent) {}
