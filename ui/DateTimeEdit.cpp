#include "ui/DateTimeEdit.h"

#include <algorithm>

#include "ui/core/DateTimeText.h"

namespace {

QDate DateOf(const trevallo::DateParts& parts) {
    return QDate(parts.year, parts.month, parts.day);
}

QDateTime Clamped(const QDateTime& moment) {
    static const QDateTime first(DateOf(trevallo::kFirstDate), QTime(0, 0));
    static const QDateTime last(DateOf(trevallo::kLastDate), QTime(23, 59, 59));
    return std::clamp(moment, first, last);
}

}  // namespace

CDateTimeEdit::CDateTimeEdit(Part part, const QString& format, QWidget* parent)
    : QDateTimeEdit(parent), m_part(part) {
    setDisplayFormat(format);
    // A format with date letters keeps the picker in the range; a time field keeps its date itself.
    setDateTimeRange(Clamped(QDateTime()), Clamped(QDateTime(QDate(9999, 1, 1), QTime(0, 0))));
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& shown) {
        // The edited part is taken in, the rest of the moment kept.
        m_value = Clamped(m_part == Part::kDate ? QDateTime(shown.date(), m_value.time())
                                                : QDateTime(m_value.date(), shown.time()));
    });
    SetValue(QDateTime::currentSecsSinceEpoch());
}

void CDateTimeEdit::SetValue(int64_t seconds) {
    m_value = Clamped(QDateTime::fromSecsSinceEpoch(seconds));
    QDateTime value = m_value;
    setDateTime(value);
    m_value = value;
}
