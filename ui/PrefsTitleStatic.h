// The title of the tree-of-pages dialog, embossed: the text in the light 3-D colour one pixel right
// and down, then in the shadow colour in its place.
#pragma once

#include <QWidget>

class CPrefsTitleStatic : public QWidget {
    Q_OBJECT
  public:
    explicit CPrefsTitleStatic(QWidget* parent = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // An empty face name draws in the parent's font.
    void SetFace(const QString& face) { m_face = face; }
    void SetFontHeight(int pixels) { m_height = pixels; }
    void SetWeight(int weight) { m_weight = weight; }
    void SetItalic(bool italic) { m_italic = italic; }

    QSize sizeHint() const override;
    // Never squeezed below its text's height by a page larger than the dialog was opened for.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont TextFont() const;

    QString m_text;
    QString m_face = "Arial";
    int m_height = 22;
    int m_weight = 700;
    bool m_italic = true;
};
