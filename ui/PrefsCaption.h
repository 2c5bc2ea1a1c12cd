// The caption bar above the shown page of the tree-of-pages dialog: a gradient from the button-face
// colour at the right edge to black at the left, with the page's caption on it in the button-face
// colour, light on the dark end.
#pragma once

#include <QImage>
#include <QWidget>

class CPrefsCaption : public QWidget {
    Q_OBJECT
  public:
    explicit CPrefsCaption(QWidget* parent = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // An empty face name draws in the parent's font.
    void SetFace(const QString& face) { m_face = face; }
    void SetFontHeight(int pixels) { m_height = pixels; }
    void SetWeight(int weight) { m_weight = weight; }
    void SetTextColour(const QColor& colour) { m_colour = colour; }

    // The background of a bar `width` pixels wide in the colour `face`: bands of max(1, width / 128)
    // pixels from the right edge leftwards, a band d pixels from the right edge having each channel c
    // reduced to c - c * d * d / (width * width); what is left of the last whole band is black.
    static QImage Gradient(const QSize& size, const QColor& face);
    // `base` in the face, pixel height and weight given; `base` itself when the face is empty.
    static QFont FaceFont(QFont base, const QString& face, int height, int weight, bool italic = false);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QString m_face;
    int m_height = 12;
    int m_weight = 400;
    QColor m_colour;
    QImage m_background;  // built for the bar's size, again when it changes
};
