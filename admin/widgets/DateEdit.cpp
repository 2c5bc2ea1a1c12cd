/*
 * Sets up a date-only field in the locale's short format, with years as four digits and a calendar
 * popup.
 */
#include "admin/widgets/DateEdit.h"

#include <QLocale>

#include "admin/core/DateTimeText.h"

CDateEdit::CDateEdit(QWidget* parent)
    : CDateTimeEdit(Part::kDate,
                    QString::fromStdString(trevallo::WithFourDigitYears(
                        QLocale().dateFormat(QLocale::ShortFormat).toStdString())),
                    parent) {
    setCalendarPopup(true);
}
