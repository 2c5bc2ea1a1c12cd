// The LAN test page: the speed of the path to the engine's computer.
#pragma once

#include "monitor/widgets/PropPage.h"

class CTestLan : public CPropPage {
    Q_OBJECT
  public:
    explicit CTestLan(CMonitorApp& app, QWidget* parent = nullptr);
};
