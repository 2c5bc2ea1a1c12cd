/*
 * Reads dropped data as parallel lists of names and addresses, where the same index belongs to one
 * shortcut, and picks the drop effect from the keys held. Local files take precedence; the text is
 * looked at only when no local file was dropped.
 */
#include "admin/widgets/DroppedShortcuts.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "admin/core/ShortcutFiles.h"

namespace {

bool EndsWithUrl(const QString& name) {
    // The length test refuses a bare ".url", which has no name before the extension; "a.url"
    // passes.
    return name.size() > 4 && name.endsWith(".url", Qt::CaseInsensitive);
}

}  // namespace

DroppedShortcuts ReadDroppedShortcuts(const QMimeData& data) {
    DroppedShortcuts result;
    bool files = false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        // Set before the file is checked, so that a drop of other files still counts as files.
        files = true;
        QFileInfo file(url.toLocalFile());
        if (!EndsWithUrl(file.fileName())) continue;
        std::optional<trevallo::Shortcut> shortcut =
            trevallo::ReadShortcutFile(file.filePath().toStdString());
        if (!shortcut) continue;
        result.names.push_back(std::move(shortcut->name));
        result.urls.push_back(std::move(shortcut->url));
    }
    if (files) {
        result.usable = true;
        return result;
    }
    if (data.hasText()) {
        std::string text = data.text().toStdString();
        if (text.starts_with("http://") || text.starts_with("https://")) {
            result.names.push_back(text);
            result.urls.push_back(text);
            result.usable = true;
        }
    }
    return result;
}

Qt::DropAction DropActionFor(Qt::KeyboardModifiers keys) {
    // Tested before Alt, so Ctrl, Shift and Alt together still give no drop.
    if ((keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier)) return Qt::IgnoreAction;
    if (keys & Qt::AltModifier) return Qt::MoveAction;
    return Qt::CopyAction;
}
