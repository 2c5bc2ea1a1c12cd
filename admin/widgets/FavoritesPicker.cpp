/*
 * Lets the administrator pick a shortcut file and turns it into a name and an address.
 * BrowseFavoritesUrl does the asking and warning, while ReadFavorite only reads and can be used
 * without any dialog.
 */
#include "admin/widgets/FavoritesPicker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "admin/core/ShortcutFiles.h"

namespace {

constexpr const char* kFilter = "Internet Shortcut  (*.url *.URL *.desktop)";

// The administrator's Favorites folder when there is one, else the home folder.
QString FavoritesFolder() {
    QDir home = QDir::home();
    return home.exists("Favorites") ? home.filePath("Favorites") : home.path();
}

}  // namespace

std::optional<CFavorite> BrowseFavoritesUrl(QWidget* parent) {
    QString path = QFileDialog::getOpenFileName(parent, "Open", FavoritesFolder(), kFilter);
    // Cancelling ends quietly; only a file that was chosen and gave no shortcut brings the
    // warning.
    if (path.isEmpty()) return std::nullopt;
    std::optional<CFavorite> favorite = ReadFavorite(path);
    if (!favorite)
        QMessageBox::warning(parent, "Import from Favorites",
                             QString("\"%1\" holds no web address.").arg(QDir::toNativeSeparators(path)));
    return favorite;
}

std::optional<CFavorite> ReadFavorite(const QString& path) {
    // encodeName turns the path into the bytes the file system uses for file names.
    std::optional<trevallo::Shortcut> shortcut =
        trevallo::ReadShortcutFile(QFile::encodeName(path).toStdString());
    if (!shortcut) return std::nullopt;
    return CFavorite{QString::fromStdString(shortcut->name), QString::fromStdString(shortcut->url)};
}
