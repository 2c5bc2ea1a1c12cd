// The ICS page: connection sharing on the engine's computer.
#pragma once

#include "monitor/widgets/PropPage.h"

class CICSConfiguration : public CPropPage {
    Q_OBJECT
  public:
    explicit CICSConfiguration(CMonitorApp& app, QWidget* parent = nullptr);
};
