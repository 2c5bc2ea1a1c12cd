#include "monitor/widgets/TestLan.h"

CTestLan::CTestLan(CMonitorApp& app, QWidget* parent) : CPropPage(app, 0, parent) {}
