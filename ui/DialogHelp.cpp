/*
 * Gives a dialog a help shortcut and, optionally, a button, both opening one topic through the
 * seam looked up at each use.
 */
#include "ui/DialogHelp.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

#include "ui/core/HelpSeam.h"

QAction* AddDialogHelp(QWidget& dialog, int64_t helpId, QAbstractButton* helpButton) {
    auto show = [helpId] {
        if (CHelpSeam* seam = CHelpSeam::Shown()) seam->ShowTopic(helpId);
    };
    auto* f1 = new QAction(&dialog);
    f1->setShortcut(QKeySequence::HelpContents);
    f1->setShortcutContext(Qt::WindowShortcut);
    f1->setEnabled(CHelpSeam::Shown() != nullptr);
    QObject::connect(f1, &QAction::triggered, &dialog, show);
    // A shortcut works only once its action is added to a widget.
    dialog.addAction(f1);
    if (helpButton) {
        helpButton->setEnabled(f1->isEnabled());
        QObject::connect(helpButton, &QAbstractButton::clicked, &dialog, show);
    }
    return f1;
}
