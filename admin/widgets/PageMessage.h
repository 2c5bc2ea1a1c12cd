// A page's message box, titled like the window the page is in.
#pragma once

#include <QMessageBox>
#include <QString>

QMessageBox::StandardButton SayOnPage(QWidget* page, const QString& text,
                                      QMessageBox::Icon icon = QMessageBox::Warning,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok);
