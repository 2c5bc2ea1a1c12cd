/*
 * Builds the time-only field from the locale's short time format after stripping its seconds.
 */
#include "ui/TimeEdit.h"

#include <QLocale>

#include "ui/core/DateTimeText.h"

CTimeEdit::CTimeEdit(QWidget* parent)
    : CDateTimeEdit(Part::kTime,
                    QString::fromStdString(
                        trevallo::WithoutSeconds(QLocale().timeFormat(QLocale::ShortFormat).toStdString())),
                    parent) {}
