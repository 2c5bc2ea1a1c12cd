/*
 * Looks up icons and descriptions by file extension and caches them in one program-wide object.
 * Both getters go through Find, which fills the cache on first use.
 */
#include "admin/widgets/FileTypeIcons.h"

#include <QMimeDatabase>

CFileTypeIcons& CFileTypeIcons::Program() {
    static CFileTypeIcons icons;
    return icons;
}

QIcon CFileTypeIcons::Icon(const std::string& extension) {
    return Find(extension).icon;
}

std::string CFileTypeIcons::Description(const std::string& extension) {
    return Find(extension).description;
}

const CFileTypeIcons::Entry& CFileTypeIcons::Find(const std::string& extension) {
    QString key = QString::fromStdString(extension).toLower();
    // "TXT", "txt" and ".txt" all share the key ".txt".
    if (!key.isEmpty() && !key.startsWith('.')) key.prepend('.');
    auto found = m_entries.find(key.toStdString());
    if (found != m_entries.end()) return found->second;
    Entry entry;
    // Leaves out an empty extension and a lone dot.
    if (key.size() > 1) {
        // MatchExtension goes by the name alone, so no file "x.txt" need exist.
        QMimeType type = QMimeDatabase().mimeTypeForFile("x" + key, QMimeDatabase::MatchExtension);
        if (!type.isDefault()) {
            entry.icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
            entry.description = type.comment().toStdString();
        }
    }
    // Unknown extensions are stored too, with an empty icon and description, and are not looked up
    // again.
    return m_entries.emplace(key.toStdString(), std::move(entry)).first->second;
}
