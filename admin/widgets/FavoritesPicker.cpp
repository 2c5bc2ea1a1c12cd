#include "admin/widgets/FavoritesPicker.h"

std::optional<CFavorite> BrowseFavoritesUrl(QWidget*) {
    return std::nullopt;
}
