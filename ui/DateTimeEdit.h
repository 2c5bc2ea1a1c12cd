// The base of the date and time fields: the value is a moment (seconds since 1970, local time), now
// at first, and stays within the dates the engine's schedules take. A field shows and edits its
// part of the moment; the rest is kept.
#pragma once

#include <QDateTimeEdit>

#include <cstdint>

class CDateTimeEdit : public QDateTimeEdit {
  public:
    int64_t Value() const { return m_value.toSecsSinceEpoch(); }
    void SetValue(int64_t seconds);

  protected:
    enum class Part { kDate, kTime };
    // `format`: Qt's format letters of what the field shows, its `part` of the moment.
    CDateTimeEdit(Part part, const QString& format, QWidget* parent);

  private:
    Part m_part;
    QDateTime m_value;
};
