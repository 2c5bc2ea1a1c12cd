// Disconnect as every window of the program asks for it: at once on a quiet link, else after the
// traffic question, whose box never holds the event loop.
#pragma once

class CMonitorApp;
class QMessageBox;
class QWidget;

// The open question, or null when the disconnect was sent at once.
QMessageBox* DisconnectOrAsk(CMonitorApp& app, QWidget* parent = nullptr);
