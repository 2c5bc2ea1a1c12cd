// "Select Dial-Up": picks an entry of this computer and dials it; `done` runs once, with true when
// the dial succeeded. Shown without a nested event loop.
#pragma once

#include <functional>

class CMonitorApp;
class QWidget;

void OpenSelectDialUp(CMonitorApp& app, QWidget* parent, std::function<void(bool connected)> done);
