// Prompts without a display: each text on standard error. A question takes the answer that changes
// nothing more (No; Cancel where there is one).
#pragma once

#include <ostream>

#include "client-setup/core/SetupPrompts.h"

class CStreamPrompts : public CSetupPrompts {
  public:
    explicit CStreamPrompts(std::ostream& out) : m_out(out) {}
    Answer Ask(const std::string& text, Buttons buttons) override;

  private:
    std::ostream& m_out;
};
