#include "admin/widgets/DroppedShortcuts.h"

#include <strings.h>

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <fstream>

namespace {

// A shortcut is a few lines: a larger file is read only this far.
constexpr size_t kMaxShortcutFile = 64 * 1024;

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool EndsWithUrl(const QString& name) {
    return name.size() > 4 && name.endsWith(".url", Qt::CaseInsensitive);
}

}  // namespace

std::optional<std::string> ReadShortcutUrl(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(kMaxShortcutFile, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));

    bool inSection = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = Trim(bytes.substr(start, end - start));
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inSection = strcasecmp(Trim(line.substr(1, line.size() - 2)).c_str(), "InternetShortcut") == 0;
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (strcasecmp(Trim(line.substr(0, equals)).c_str(), "URL") != 0) continue;
        std::string value = Trim(line.substr(equals + 1));
        // Text ends at a NUL, as in any profile string.
        value = value.substr(0, value.find('\0'));
        return value.substr(0, kMaxShortcutUrl);
    }
    return std::nullopt;
}

DroppedShortcuts ReadDroppedShortcuts(const QMimeData& data) {
    DroppedShortcuts result;
    bool files = false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        files = true;
        QFileInfo file(url.toLocalFile());
        if (!EndsWithUrl(file.fileName())) continue;
        std::optional<std::string> target = ReadShortcutUrl(file.filePath().toStdString());
        if (!target) continue;
        QString name = file.fileName();
        name.chop(4);
        result.names.push_back(name.toStdString());
        result.urls.push_back(*target);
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
    if ((keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier)) return Qt::IgnoreAction;
    if (keys & Qt::AltModifier) return Qt::MoveAction;
    return Qt::CopyAction;
}
