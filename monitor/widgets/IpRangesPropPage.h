// The IP Ranges page: the addresses the monitor engine serves.
#pragma once

#include "monitor/widgets/PropPage.h"

class CIpRangesPropPage : public CPropPage {
    Q_OBJECT
  public:
    explicit CIpRangesPropPage(CMonitorApp& app, QWidget* parent = nullptr);
};
