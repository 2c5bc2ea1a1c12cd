// A page of the monitor's Properties sheet: a sheet page that knows the program, so it can read the
// engine's last reports and send through its connection. The help id is the page's topic.
#pragma once

#include <cstdint>

#include "monitor/core/MonitorApp.h"
#include "ui/PropertyPage.h"

class CPropPage : public CPropertyPage {
    Q_OBJECT
  public:
    CPropPage(CMonitorApp& app, int64_t helpId, QWidget* parent = nullptr)
        : CPropertyPage(helpId, parent), m_app(app) {}

  protected:
    CMonitorApp& App() const { return m_app; }

  private:
    CMonitorApp& m_app;
};
