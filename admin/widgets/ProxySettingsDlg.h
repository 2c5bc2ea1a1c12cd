// The settings of one proxy service, page by page as its class asks.
#pragma once

#include "ui/PrefsTreeDlg.h"

class CProxy;
class CServerConnection;
class QWidget;

// Edits `proxy` (the caller's copy) in place; true on OK. Nothing is sent.
bool RunProxySettings(CProxy& proxy, const CServerConnection& connection, QWidget* parent);
// The next dialog opens on its first page instead of the page last shown.
void ForgetProxySettingsPage();

// General, Binding, the service's own pages, Users, Groups, IP Ranges and Logging. It opens on the
// page of the caption the last one closed on, for the program's run.
class CProxySettingsDlg : public CPrefsTreeDlg {
    Q_OBJECT
  public:
    CProxySettingsDlg(CProxy& proxy, const CServerConnection& connection, QWidget* parent = nullptr);

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    CProxy& m_proxy;
    bool m_started = false;
};
