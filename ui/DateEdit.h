// A date field in the locale's short form with four-digit years, with a calendar to pick from.
#pragma once

#include "ui/DateTimeEdit.h"

class CDateEdit : public CDateTimeEdit {
  public:
    explicit CDateEdit(QWidget* parent = nullptr);
};
