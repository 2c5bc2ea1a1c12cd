// A button that shows one colour: a framed swatch on the button's face.
#pragma once

#include <QColor>
#include <QPushButton>

#include <cstdint>

class CColorButton : public QPushButton {
  public:
    explicit CColorButton(QWidget* parent = nullptr);

    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    // The colour as the settings keep one: red, green and blue in the low three bytes.
    uint32_t ColorValue() const;
    void SetColorValue(uint32_t value);
    // The colour dialog on the button's colour; true when a colour was chosen (the button has it).
    bool ChooseColor();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_color = Qt::black;
};
