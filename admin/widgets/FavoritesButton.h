// "&Import from Favorites...": runs the Favorites picker and hands a chosen shortcut to its dialog.
// The picker may be replaced, so a dialog's use of the shortcut can be driven without a file dialog.
#pragma once

#include <QPushButton>

#include <functional>

#include "admin/widgets/FavoritesPicker.h"

class CFavoritesButton : public QPushButton {
  public:
    using Picker = std::function<std::optional<CFavorite>(QWidget*)>;

    CFavoritesButton(std::function<void(const CFavorite&)> use, QWidget* parent);

    void SetPicker(Picker picker) { m_picker = std::move(picker); }

  private:
    std::function<void(const CFavorite&)> m_use;
    Picker m_picker = BrowseFavoritesUrl;
};
