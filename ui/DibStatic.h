// A label that paints one picture and sizes itself to it, with a colour key drawn transparent.
#pragma once

#include <QFrame>

#include "ui/Dib.h"

class CDIBStatic : public QFrame {
  public:
    explicit CDIBStatic(QWidget* parent = nullptr);

    // Loads the picture and fixes the label's size to it plus the frame on each side. False when the
    // picture has no colour table or could not be read: the size is then left as it was (a picture
    // that loaded is painted all the same).
    bool LoadBitmap(const QString& path, bool makeMask, QRgb transparent);
    bool LoadBitmap(const QImage& image, bool makeMask, QRgb transparent);

    const CDib& Dib() const { return m_dib; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool Fit(CDib::Result result);

    CDib m_dib;
};
