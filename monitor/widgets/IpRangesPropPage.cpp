#include "monitor/widgets/IpRangesPropPage.h"

CIpRangesPropPage::CIpRangesPropPage(CMonitorApp& app, QWidget* parent) : CPropPage(app, 0, parent) {}
