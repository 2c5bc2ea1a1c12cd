// A time-of-day field in the locale's time form without seconds.
#pragma once

#include "ui/DateTimeEdit.h"

class CTimeEdit : public CDateTimeEdit {
  public:
    explicit CTimeEdit(QWidget* parent = nullptr);
};
