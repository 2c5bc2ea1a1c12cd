// A list of menu item records shown as a context menu. Each action carries its command id as its
// data (CommandOf), so a menu manager can put toolbar images beside the items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PopupMenuItem.h"

class CCoolMenuManager;
class QAction;
class QMenu;
class QPoint;
class QWidget;

class CPopupMenuBuilder {
  public:
    void Add(const CPopupMenuItem& item) { m_items.push_back(item); }
    void AddTail(int32_t command, int32_t stringId, int32_t flags = 0, std::string text = {});
    void RemoveAll() { m_items.clear(); }
    const std::vector<CPopupMenuItem>& Items() const { return m_items; }

    // A new menu with the items in order.
    std::unique_ptr<QMenu> Build(QWidget* parent) const;
    // The items appended to a menu that holds others (a menu with submenus between item runs).
    void AddTo(QMenu& menu) const;
    // Shows the menu at a screen point until the user chooses or dismisses it; the chosen command,
    // 0 when none. With a menu manager the items show their toolbar images.
    int32_t TrackPopup(QWidget* owner, const QPoint& at, const CCoolMenuManager* manager = nullptr) const;

  private:
    std::vector<CPopupMenuItem> m_items;
};

// The command id an action was made for; 0 when it has none.
int32_t CommandOf(const QAction* action);
