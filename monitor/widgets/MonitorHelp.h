// F1 in the program's windows: the topic of a help id through the program's help seam, after the
// help file's path and the id in an information box when Setup "DebugHelp" is set.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

void ShowMonitorHelp(QWidget* parent, int64_t helpId);
// The program's help file, named after it beside it.
QString MonitorHelpFile();
