#include "monitor/widgets/AboutDlg.h"

void OpenAboutDialog(CMonitorApp&, QWidget*) {}
