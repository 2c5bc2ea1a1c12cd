// A picture with, optionally, one colour drawn transparent. The key is applied to the colour table,
// never to the pixels: a picture without a colour table keeps its pixels and gets no transparency.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

class QPainter;

class CDib {
  public:
    enum Result {
        kOk = 0,
        kNothingLoaded = 2,
        kNoPalette = 9,  // loaded, but without a colour table there is no key and no mask
        kNotFound = 11,
    };

    // From a file or a Qt resource path (":/...").
    Result Load(const QString& path, bool makeMask, QRgb transparent);
    Result Load(const QImage& image, bool makeMask, QRgb transparent);

    // Draws the source part of the picture into the destination, stretched when the sizes differ.
    Result Draw(QPainter& painter, const QRect& destination, const QRect& source) const;

    bool IsLoaded() const { return !m_image.isNull(); }
    bool HasMask() const { return m_masked; }
    // 1 x 1 while empty.
    int Width() const { return m_image.isNull() ? 1 : m_image.width(); }
    int Height() const { return m_image.isNull() ? 1 : m_image.height(); }
    // What Draw paints: the picture with the key colour made transparent when masked.
    const QImage& Image() const { return m_image; }

  private:
    QImage m_image;
    bool m_masked = false;
};
