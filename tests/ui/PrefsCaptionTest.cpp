#include "ui/PrefsCaption.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <utility>

#include "tests/ui/QtTestApp.h"
#include "ui/PrefsTitleStatic.h"

namespace {

const QColor kFace(200, 180, 160);

// The bar's colour at column x of a bar `width` wide: bands of max(1, width / 128) from the right
// edge, each channel c at c - c * d * d / width², d the band's distance from the right edge; the
// columns left of the last whole band black.
QRgb Expected(int x, int width) {
    int band = std::max(1, width / 128);
    int bands = width / band;
    if (x < width - bands * band) return qRgb(0, 0, 0);
    int64_t d = static_cast<int64_t>((width - 1 - x) / band) * band;
    auto fade = [&](int c) { return static_cast<int>(c - c * d * d / (int64_t{width} * width)); };
    return qRgb(fade(kFace.red()), fade(kFace.green()), fade(kFace.blue()));
}

QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(PrefsCaptionTest, TheBarIsTheGradientOfTheButtonFace) {
    // 301 wide: bands of 2 with one black column left over; 100 wide: bands of 1, none left over.
    for (int width : {301, 100, 1000}) {
        SCOPED_TRACE(width);
        CPrefsCaption bar;
        QPalette palette = bar.palette();
        palette.setColor(QPalette::Button, kFace);
        bar.setPalette(palette);
        bar.resize(width, 20);
        QImage image = Grab(bar);
        ASSERT_EQ(image.width(), width);
        for (int x : {0, 1, 2, width / 4, width / 2, width / 2 + 1, width - 3, width - 2, width - 1})
            for (int y : {0, 19})
                EXPECT_EQ(QColor(image.pixel(x, y)), QColor(Expected(x, width))) << "x " << x << " y " << y;
    }
}

TEST(PrefsCaptionTest, TheCaptionIsDrawnFromFivePixelsInTheTextColour) {
    CPrefsCaption bar;
    bar.resize(300, 24);
    QImage bare = Grab(bar);
    bar.SetFace("DejaVu Sans");
    bar.SetWeight(700);
    bar.SetFontHeight(14);
    bar.SetTextColour(Qt::white);
    bar.SetText("General");
    QImage captioned = Grab(bar);
    int first = bar.width();
    bool white = false;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x)
            if (captioned.pixel(x, y) != bare.pixel(x, y)) {
                first = std::min(first, x);
                white = white || captioned.pixel(x, y) == qRgb(255, 255, 255);
            }
    EXPECT_GE(first, 5);
    EXPECT_LT(first, 10);
    EXPECT_TRUE(white);
}

// Shadow over light, one pixel apart: every light pixel has shadow up and to its left, and every
// shadow pixel has ink down and to its right.
TEST(PrefsCaptionTest, TheTitleIsEmbossed) {
    const QRgb light = qRgb(255, 255, 255);
    const QRgb dark = qRgb(60, 60, 60);
    const QRgb ground = qRgb(200, 40, 40);
    CPrefsTitleStatic title;
    QPalette palette = title.palette();
    palette.setColor(QPalette::Light, light);
    palette.setColor(QPalette::Dark, dark);
    palette.setColor(QPalette::Window, ground);
    title.setPalette(palette);
    title.setAutoFillBackground(true);
    QFont font = title.font();
    font.setStyleStrategy(QFont::NoAntialias);
    title.setFont(font);
    title.SetFace("DejaVu Sans");
    title.SetText("Options");
    title.resize(200, 40);
    QImage image = Grab(title);
    std::set<std::pair<int, int>> lights, darks;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            ASSERT_TRUE(pixel == light || pixel == dark || pixel == ground) << x << "," << y;
            if (pixel == light) lights.insert({x, y});
            if (pixel == dark) darks.insert({x, y});
        }
    ASSERT_FALSE(lights.empty());
    ASSERT_FALSE(darks.empty());
    for (auto [x, y] : lights)
        EXPECT_TRUE(darks.count({x - 1, y - 1})) << x << "," << y;
    for (auto [x, y] : darks)
        EXPECT_NE(image.pixel(x + 1, y + 1), ground) << x << "," << y;
    // Vertically centred.
    int top = image.height(), bottom = 0;
    for (auto [x, y] : darks)
        top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_LE(std::abs((top + bottom) / 2 - image.height() / 2), 4);
}

}  // namespace
