// The Dial page: the monitor engine's dial-on-demand entry.
#pragma once

#include "monitor/widgets/PropPage.h"

class CDodOptions : public CPropPage {
    Q_OBJECT
  public:
    explicit CDodOptions(CMonitorApp& app, QWidget* parent = nullptr);
};
