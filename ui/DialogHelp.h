// The one way windows reach the program's help seam: F1 on a dialog and its Help button, where it
// has one, open the dialog's help topic. Both stay disabled while the program has no help viewer.
#pragma once

#include <cstdint>

class QAbstractButton;
class QAction;
class QWidget;

// F1 anywhere in `dialog` (an action the dialog carries) and the button show topic `helpId`.
QAction* AddDialogHelp(QWidget& dialog, int64_t helpId, QAbstractButton* helpButton = nullptr);
