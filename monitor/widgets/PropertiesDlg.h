// The Properties sheet: the connection and this program's settings, and the engine's pages where
// the engine runs on this computer or allows them. Every engine message reaches its pages; its
// small icon follows the tray's; "Position" keeps where it stood.
#pragma once

#include <cstdint>

#include "monitor/core/SheetPages.h"
#include "ui/PropertySheet.h"

class CMonitorApp;

class CPropertiesDlg : public CPropertySheet {
    Q_OBJECT
  public:
    // `lastPage`: the page in front when a sheet last closed, kept by the caller for the program's
    // life.
    CPropertiesDlg(CMonitorApp& app, int* lastPage, QWidget* parent = nullptr);
    ~CPropertiesDlg() override;

    const SheetPages& Pages() const { return m_pages; }

    void done(int result) override;

  signals:
    // A window of the program to open once this one is gone (1043, Status).
    void windowRequested(int32_t command);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void AddPages();
    void FollowTrayIcon();
    void SavePosition();

    CMonitorApp& m_app;
    SheetPages m_pages;
    bool m_placed = false;
    bool m_saved = false;
};
