// The settings of one proxy service, page by page as its class asks.
#pragma once

class CProxy;
class CServerConnection;
class QWidget;

// Edits `proxy` (the caller's copy) in place; true on OK. Nothing is sent.
bool RunProxySettings(CProxy& proxy, const CServerConnection& connection, QWidget* parent);
// The next dialog opens on its first page instead of the page last shown.
void ForgetProxySettingsPage();
