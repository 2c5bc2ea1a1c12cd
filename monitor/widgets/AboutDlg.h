// The About box, shown without a nested event loop.
#pragma once

class CMonitorApp;
class QWidget;

void OpenAboutDialog(CMonitorApp& app, QWidget* parent);
