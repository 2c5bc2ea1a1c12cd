// Prompts as message boxes with the program's caption; the exclamation icon unless a question.
#pragma once

#include <QWidget>

#include "client-setup/core/SetupPrompts.h"

class CMessageBoxPrompts : public CSetupPrompts {
  public:
    explicit CMessageBoxPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    Answer Ask(const std::string& text, Buttons buttons) override;

  private:
    QWidget* m_parent;
};
