/*
 * Exercises a loadable picture first on its own and then inside a label widget. A small indexed
 * image is loaded with and without a mask, and the result codes, sizes and single pixels are
 * compared. The later cases draw it stretched through a QPainter and grab a parent widget, so that
 * what shows through the key colour can be read back as pixels.
 */
#include "ui/DibStatic.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/ui/QtTestApp.h"

namespace {

constexpr QRgb kKey = 0xFFFF00FF;
constexpr QRgb kInk = 0xFF204080;

// A 4 x 2 picture with a colour table: the left half in the key colour, the right half in ink.
QImage Indexed() {
    QImage image(4, 2, QImage::Format_Indexed8);
    image.setColorTable({kKey, kInk});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, x < 2 ? 0 : 1);
    return image;
}

TEST(DibTest, KeyColourBecomesTransparentOnlyWithAMask) {
    CDib masked;
    ASSERT_EQ(masked.Load(Indexed(), true, kKey), CDib::kOk);
    EXPECT_TRUE(masked.HasMask());
    EXPECT_EQ(qAlpha(masked.Image().pixel(0, 0)), 0);
    EXPECT_EQ(masked.Image().pixel(3, 1), kInk);

    CDib plain;
    ASSERT_EQ(plain.Load(Indexed(), false, kKey), CDib::kOk);
    EXPECT_FALSE(plain.HasMask());
    EXPECT_EQ(plain.Image().pixel(0, 0), kKey);
}

TEST(DibTest, PictureWithoutColourTableKeepsItsPixelsButGetsNoMask) {
    // Format_RGB32 has no colour table, so the load reports kNoPalette even though the picture is
    // kept: that result does not mean that nothing was loaded.
    QImage rgb(3, 3, QImage::Format_RGB32);
    rgb.fill(kKey);
    CDib dib;
    EXPECT_EQ(dib.Load(rgb, true, kKey), CDib::kNoPalette);
    EXPECT_TRUE(dib.IsLoaded());
    EXPECT_FALSE(dib.HasMask());
    EXPECT_EQ(dib.Image().pixel(1, 1), kKey);
}

TEST(DibTest, EmptyAndMissingPictures) {
    CDib dib;
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.Height(), 1);
    EXPECT_EQ(dib.Load(QString("/nonexistent/picture.bmp"), true, kKey), CDib::kNotFound);
    EXPECT_FALSE(dib.IsLoaded());
    QImage target(2, 2, QImage::Format_ARGB32);
    QPainter painter(&target);
    EXPECT_EQ(dib.Draw(painter, QRect(0, 0, 2, 2), QRect(0, 0, 1, 1)), CDib::kNothingLoaded);
}

TEST(DibTest, DrawsStretchedToAnotherSize) {
    CDib dib;
    ASSERT_EQ(dib.Load(Indexed(), false, kKey), CDib::kOk);
    QImage target(8, 4, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The inner scope destroys the painter, which ends the painting before the target's pixels
        // are read.
        QPainter painter(&target);
        EXPECT_EQ(dib.Draw(painter, target.rect(), QRect(0, 0, 4, 2)), CDib::kOk);
    }
    // The scale is 2 both ways: target (1, 3) comes from source (0, 1), a key pixel, and (7, 3)
    // from (3, 1), ink.
    EXPECT_EQ(target.pixel(1, 3), kKey);
    EXPECT_EQ(target.pixel(7, 3), kInk);
}

// The label fits its picture exactly inside its frame and shows its parent through the key colour.
TEST(DibStaticTest, SizesToThePictureAndPaintsTheKeyTransparent) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::green);
    parent.setPalette(palette);
    CDIBStatic label(&parent);
    label.setFrameStyle(QFrame::Box | QFrame::Plain);
    label.setLineWidth(1);
    ASSERT_TRUE(label.LoadBitmap(Indexed(), true, kKey));
    // The one-pixel frame adds a pixel on every side, so 4 x 2 becomes 6 x 4.
    EXPECT_EQ(label.size(), QSize(4 + 2, 2 + 2));

    parent.resize(20, 20);
    QImage shot = parent.grab().toImage();
    EXPECT_EQ(shot.pixel(1 + 0, 1 + 0), QColor(Qt::green).rgb());
    EXPECT_EQ(shot.pixel(1 + 3, 1 + 1), kInk);
}

TEST(DibStaticTest, PictureWithoutColourTableLeavesTheSizeButIsPainted) {
    QImage rgb(5, 5, QImage::Format_RGB32);
    rgb.fill(kInk);
    CDIBStatic label;
    label.resize(30, 30);
    EXPECT_FALSE(label.LoadBitmap(rgb, true, kKey));
    EXPECT_EQ(label.size(), QSize(30, 30));
    EXPECT_EQ(label.grab().toImage().pixel(2, 2), kInk);
}

}  // namespace
