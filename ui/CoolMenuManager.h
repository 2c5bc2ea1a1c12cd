// Puts the image of the toolbar button with the same command id beside each menu item. Toolbars are
// loaded as one strip of equal images and the list of their command ids (0 for a separator, which
// has no image). Menus find the command of an action in its data (CommandOf).
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <map>
#include <span>

class QMenu;

class CCoolMenuManager {
  public:
    // The colour the toolbar strips draw as transparent.
    static constexpr QRgb kMaskColour = 0xFFC0C0C0;

    // Adds the strip's images, numbered on from those already held, and maps each non-zero command to
    // its image (a command that has one keeps it). The first toolbar fixes the image size; a strip
    // whose image size differs adds nothing and answers false.
    bool LoadToolbar(const QImage& strip, QSize imageSize, std::span<const int32_t> commands,
                     QRgb mask = kMaskColour);
    void MapCommandImage(int32_t command, int index);

    // The image of a command; a null icon when it has none.
    QIcon Icon(int32_t command) const;
    QSize ImageSize() const { return m_imageSize; }

    // "Buttons In Menu": whether Decorate shows the images.
    void SetShowImages(bool show) { m_showImages = show; }
    bool ShowImages() const { return m_showImages; }

    // Gives every item of the menu and its submenus its command's image, or none while images are off.
    void Decorate(QMenu& menu) const;
    // Decorates the menu each time it is about to open, so a change of ShowImages shows at once.
    void Install(QMenu& menu) const;

  private:
    QSize m_imageSize;
    QList<QPixmap> m_images;
    std::map<int32_t, int> m_commandImage;
    bool m_showImages = true;
};
