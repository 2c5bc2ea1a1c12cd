// The questions and messages of the set-up program: boxes on a display, standard error without one.
#pragma once

#include <string>

class CSetupPrompts {
  public:
    enum Answer { kOk, kYes, kNo, kCancel };
    enum Buttons { kOkOnly, kYesNo, kYesNoCancel };
    virtual ~CSetupPrompts() = default;
    virtual Answer Ask(const std::string& text, Buttons buttons) = 0;
};
