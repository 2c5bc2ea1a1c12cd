/*
 * Opens the program's windows by command, keeping Properties and Status to one each. Their
 * QPointers turn null when a closed window deletes itself, and the next request then makes a new
 * one. A window can ask for another through windowRequested, which comes back to Open.
 */
#include "monitor/widgets/MonitorWindows.h"

#include "monitor/core/MonitorApp.h"
#include "monitor/core/TrayMenu.h"
#include "monitor/widgets/AboutDlg.h"
#include "monitor/widgets/PropertiesDlg.h"
#include "monitor/widgets/StatusDlg.h"

namespace {

void BringForward(QWidget* window) {
    // Restores a minimized window too, which raise() alone would not do.
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace

CMonitorWindows::CMonitorWindows(CMonitorApp& app, QObject* parent) : QObject(parent), m_app(app) {}

CMonitorWindows::~CMonitorWindows() {
    // The windows have no parent, so any still open are deleted here, while m_lastPage, whose
    // address the sheet was given, still exists.
    delete m_sheet;
    delete m_status;
}

void CMonitorWindows::Open(int32_t command) {
    if (command == traycommands::kProperties) OpenProperties();
    if (command == traycommands::kStatus) OpenStatus();
    if (command == traycommands::kAbout) OpenAboutDialog(m_app, nullptr);
}

void CMonitorWindows::OpenProperties() {
    if (m_sheet) {
        BringForward(m_sheet);
        return;
    }
    m_sheet = new CPropertiesDlg(m_app, &m_lastPage);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Queued: the other window opens once this one is closed and gone.
    connect(m_sheet, &CPropertiesDlg::windowRequested, this, &CMonitorWindows::Open, Qt::QueuedConnection);
    m_sheet->show();
    BringForward(m_sheet);
}

void CMonitorWindows::OpenStatus() {
    if (m_status) {
        BringForward(m_status);
        return;
    }
    m_status = new CStatusDlg(m_app);
    m_status->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_status, &CStatusDlg::windowRequested, this, &CMonitorWindows::Open, Qt::QueuedConnection);
    m_status->show();
    BringForward(m_status);
}
