#include "ui/CoolMenuManager.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "tests/ui/QtTestApp.h"
#include "ui/PopupMenuBuilder.h"

namespace {

const QRgb kColours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000};

// A strip of `count` images of `size`, image i filled with kColours[i] except its top-left pixel,
// which is the mask colour.
QImage Strip(int count, QSize size) {
    QImage strip(count * size.width(), size.height(), QImage::Format_Indexed8);
    QList<QRgb> table = {CCoolMenuManager::kMaskColour};
    for (int i = 0; i < count; ++i)
        table.append(kColours[i]);
    strip.setColorTable(table);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                strip.setPixel(i * size.width() + x, y, x == 0 && y == 0 ? 0 : i + 1);
    return strip;
}

// The colour in the middle of a command's image; 0 when it has none.
QRgb Colour(const CCoolMenuManager& manager, int32_t command) {
    QIcon icon = manager.Icon(command);
    if (icon.isNull()) return 0;
    QImage image = icon.pixmap(manager.ImageSize()).toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

TEST(CoolMenuManagerTest, CommandsGetTheirButtonsImagesAcrossToolbars) {
    const QSize size(16, 15);
    CCoolMenuManager manager;
    const int32_t first[] = {32797, 32798, 0, 32780};
    ASSERT_TRUE(manager.LoadToolbar(Strip(3, size), size, first));
    EXPECT_EQ(Colour(manager, 32797), kColours[0]);
    EXPECT_EQ(Colour(manager, 32798), kColours[1]);
    EXPECT_EQ(Colour(manager, 32780), kColours[2]);  // the separator takes no image

    // A second toolbar numbers on; a command that has an image keeps it.
    const int32_t second[] = {32780, 32817};
    ASSERT_TRUE(manager.LoadToolbar(Strip(2, size), size, second));
    EXPECT_EQ(Colour(manager, 32780), kColours[2]);
    EXPECT_EQ(Colour(manager, 32817), kColours[1]);

    // A toolbar of another image size adds nothing.
    const int32_t other[] = {40000};
    EXPECT_FALSE(manager.LoadToolbar(Strip(1, QSize(24, 24)), QSize(24, 24), other));
    EXPECT_TRUE(manager.Icon(40000).isNull());

    manager.MapCommandImage(40001, 0);
    EXPECT_EQ(Colour(manager, 40001), kColours[0]);
    EXPECT_TRUE(manager.Icon(1).isNull());

    // The mask colour is transparent in the images.
    QImage image = manager.Icon(32797).pixmap(size).toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(CoolMenuManagerTest, DecoratesMenusAndSubmenusWhileImagesAreOn) {
    const QSize size(16, 15);
    CCoolMenuManager manager;
    const int32_t commands[] = {32781, 32777};
    ASSERT_TRUE(manager.LoadToolbar(Strip(2, size), size, commands));

    CPopupMenuBuilder builder;
    builder.AddTail(32781, 0, 0, "&New...");
    builder.AddTail(-1, 0);
    builder.AddTail(1039, 0, 0, "&Reset");
    std::unique_ptr<QMenu> menu = builder.Build(nullptr);
    QMenu* sub = menu->addMenu("Sub");
    sub->addAction("Delete")->setData(32777);

    manager.Decorate(*menu);
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
    EXPECT_TRUE(menu->actions()[2]->icon().isNull());
    EXPECT_FALSE(sub->actions()[0]->icon().isNull());

    // Installed, the menu follows the switch each time it opens.
    manager.Install(*menu);
    manager.SetShowImages(false);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[0]->icon().isNull());
    EXPECT_TRUE(sub->actions()[0]->icon().isNull());
    manager.SetShowImages(true);
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
}

}  // namespace
