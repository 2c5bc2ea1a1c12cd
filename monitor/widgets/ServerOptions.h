// The Server page: the monitor engine's own settings.
#pragma once

#include "monitor/widgets/PropPage.h"

class CServerOptions : public CPropPage {
    Q_OBJECT
  public:
    explicit CServerOptions(CMonitorApp& app, QWidget* parent = nullptr);
};
