/*
 * Rewrites the locale's short date format with four-digit years and passes it to the base as date
 * part.
 */
#include "ui/DateEdit.h"

#include <QLocale>

#include "ui/core/DateTimeText.h"

CDateEdit::CDateEdit(QWidget* parent)
    : CDateTimeEdit(Part::kDate,
                    QString::fromStdString(trevallo::WithFourDigitYears(
                        QLocale().dateFormat(QLocale::ShortFormat).toStdString())),
                    parent) {
    setCalendarPopup(true);
}
