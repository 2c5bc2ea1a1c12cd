/*
 * Runs a modal message box and returns the button pressed; without a page it has no parent or
 * title.
 */
#include "admin/widgets/PageMessage.h"

QMessageBox::StandardButton SayOnPage(QWidget* page, const QString& text, QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, page ? page->window()->windowTitle() : QString(), text, buttons, page);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
