// A button that shows one colour: a framed swatch on the button's face.
#pragma once

#include <QColor>
#include <QPushButton>

class CColorButton : public QPushButton {
  public:
    explicit CColorButton(QWidget* parent = nullptr);

    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_color = Qt::black;
};
