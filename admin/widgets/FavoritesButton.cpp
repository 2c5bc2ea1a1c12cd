/*
 * On a click, runs the picker set at that moment and passes on a favourite only when one was
 * picked.
 */
#include "admin/widgets/FavoritesButton.h"

CFavoritesButton::CFavoritesButton(std::function<void(const CFavorite&)> use, QWidget* parent)
    : QPushButton("&Import from Favorites...", parent), m_use(std::move(use)) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (std::optional<CFavorite> favorite = m_picker(window())) m_use(*favorite);
    });
}
