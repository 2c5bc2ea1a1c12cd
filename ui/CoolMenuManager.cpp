/*
 * Cuts toolbar strips into images, remembers which image belongs to which command, and sets them
 * as icons on menu actions. LoadToolbar fills the list and the map, Icon looks a command up in
 * both, and Decorate applies the result through a menu tree.
 */
#include "ui/CoolMenuManager.h"

#include <QMenu>

#include "ui/Dib.h"
#include "ui/PopupMenuBuilder.h"

bool CCoolMenuManager::LoadToolbar(const QImage& strip, QSize imageSize, std::span<const int32_t> commands,
                                   QRgb mask) {
    if (strip.isNull() || imageSize.isEmpty()) return false;
    if (m_imageSize.isValid() && m_imageSize != imageSize) return false;
    m_imageSize = imageSize;
    // A strip without a colour table has no key colour; its pixels are used as they are.
    CDib dib;
    dib.Load(strip, true, mask);
    const QImage& keyed = dib.Image();
    int first = static_cast<int>(m_images.size());
    for (int x = 0; x + imageSize.width() <= keyed.width(); x += imageSize.width())
        m_images.append(QPixmap::fromImage(keyed.copy(QRect(QPoint(x, 0), imageSize))));
    // Separators use up no image: commands 10, 0, 11 on an empty manager map 10 to image 0 and 11
    // to image 1. Commands beyond the last image stay unmapped.
    int index = first;
    for (int32_t command : commands) {
        if (command == 0) continue;
        if (index < m_images.size()) m_commandImage.try_emplace(command, index);
        ++index;
    }
    return true;
}

// Replaces an existing mapping, unlike LoadToolbar; the index is checked only in Icon.
void CCoolMenuManager::MapCommandImage(int32_t command, int index) {
    m_commandImage[command] = index;
}

QIcon CCoolMenuManager::Icon(int32_t command) const {
    auto found = m_commandImage.find(command);
    if (found == m_commandImage.end() || found->second < 0 || found->second >= m_images.size()) return {};
    return QIcon(m_images[found->second]);
}

void CCoolMenuManager::Decorate(QMenu& menu) const {
    for (QAction* action : menu.actions()) {
        if (action->menu()) Decorate(*action->menu());
        if (action->isSeparator()) continue;
        action->setIcon(m_showImages ? Icon(CommandOf(action)) : QIcon());
        // Some platforms hide menu icons unless told otherwise.
        action->setIconVisibleInMenu(m_showImages);
    }
}

// The connection keeps this pointer, so the manager must outlive the menu.
void CCoolMenuManager::Install(QMenu& menu) const {
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { Decorate(menu); });
}
