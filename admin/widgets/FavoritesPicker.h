// Picks an Internet shortcut among the administrator's favourites: its name and its address.
#pragma once

#include <QString>

#include <optional>

class QWidget;

struct CFavorite {
    QString name;
    QString url;
};

// Nothing when the administrator cancels or the file holds no address.
std::optional<CFavorite> BrowseFavoritesUrl(QWidget* parent);
// The favourite a chosen file holds: its name without folder and extension, and its address.
std::optional<CFavorite> ReadFavorite(const QString& path);
