/*
 * Reads the address out of an internet shortcut or a desktop link file. ReadShortcutFile picks the
 * kind from the file's extension, reads a limited amount and passes the bytes to ShortcutUrl. That
 * walks the lines, follows which section it is in and takes the first URL of the right one. The
 * result is capped in length and returned with the file's name; a file that fails at some step
 * gives nothing.
 */
#include "admin/core/ShortcutFiles.h"

#include <filesystem>
#include <fstream>

#include "platform/Format.h"

namespace trevallo {

namespace {

// A shortcut is a few lines: a larger file is read only this far.
constexpr size_t kMaxShortcutFile = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The flag covers both section and key names: "[internetshortcut]" with "url=" is accepted, while
// a desktop file must match exactly.
struct Layout {
    std::string_view section;
    bool namesWithoutCase;
};

Layout LayoutOf(ShortcutKind kind) {
    if (kind == ShortcutKind::kDesktopLink) return {"Desktop Entry", false};
    return {"InternetShortcut", true};
}

bool SameName(std::string_view a, std::string_view b, bool withoutCase) {
    return withoutCase ? EqualsNoCase(a, b) : a == b;
}

// Text ends at a NUL, as in any profile string.
std::string_view BeforeNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// A desktop file's string escapes: \s \n \t \r and \\.
std::string Unescaped(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        // Steps past the escaped character, so an escaped backslash followed by n gives a
        // backslash and an n, not a line break. An unknown escape keeps its backslash.
        switch (text[++i]) {
            case 's':
                plain += ' ';
                break;
            case 'n':
                plain += '\n';
                break;
            case 't':
                plain += '\t';
                break;
            case 'r':
                plain += '\r';
                break;
            case '\\':
                plain += '\\';
                break;
            default:
                plain += '\\', plain += text[i];
        }
    }
    return plain;
}

// Cut to the longest length, never inside a UTF-8 character.
std::string Capped(std::string text) {
    if (text.size() <= kMaxShortcutUrl) return text;
    size_t end = kMaxShortcutUrl;
    // text[end] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
    // would split a character, so it moves back to that character's first byte, which is dropped
    // too.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

std::optional<std::string> ShortcutUrl(std::string_view bytes, ShortcutKind kind) {
    const Layout layout = LayoutOf(kind);
    // Left in place, the mark would stand before the first "[" and that section would not be
    // recognised.
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    bool inSection = false;
    std::optional<std::string> url;
    bool isLink = false;
    while (!bytes.empty()) {
        // Either character ends a line, so CR LF yields an extra empty line, which has no "=" and
        // is passed over.
        size_t end = bytes.find_first_of("\r\n");
        std::string_view line = Trim(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // The length test also keeps front() and back() off an empty line. Any other section name
        // closes the current one, and a later section of the right name opens it again.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string_view name = line.substr(1, line.size() - 2);
            if (layout.namesWithoutCase) name = Trim(name);
            inSection = SameName(name, layout.section, layout.namesWithoutCase);
            continue;
        }
        // Splits at the first "=", so "URL=x?a=b" keeps "x?a=b" whole.
        size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = BeforeNul(Trim(line.substr(equals + 1)));
        // The last Type in the section counts, whereas for URL the first one does.
        if (kind == ShortcutKind::kDesktopLink && key == "Type") isLink = value == "Link";
        if (!url && SameName(key, "URL", layout.namesWithoutCase))
            url = kind == ShortcutKind::kDesktopLink ? Unescaped(value) : std::string(value);
        // A profile's first URL is its value; a desktop file may still name its type below it.
        if (url && kind == ShortcutKind::kInternetShortcut) break;
    }
    // An empty first URL is still the first: a filled one below it is not used, and the result is
    // none.
    if (!url || url->empty() || (kind == ShortcutKind::kDesktopLink && !isLink)) return std::nullopt;
    return Capped(std::move(*url));
}

// Only the ending is compared, without case, so "Site.URL" is an internet shortcut.
std::optional<ShortcutKind> ShortcutKindOf(std::string_view fileName) {
    auto endsWith = [fileName](std::string_view extension) {
        return fileName.size() >= extension.size() &&
               EqualsNoCase(fileName.substr(fileName.size() - extension.size()), extension);
    };
    if (endsWith(".url")) return ShortcutKind::kInternetShortcut;
    if (endsWith(".desktop")) return ShortcutKind::kDesktopLink;
    return std::nullopt;
}

std::optional<Shortcut> ReadShortcutFile(const std::string& path) {
    std::string_view fileName = path;
    if (size_t slash = fileName.rfind('/'); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    std::optional<ShortcutKind> kind = ShortcutKindOf(fileName);
    if (!kind) return std::nullopt;
    // Only a plain file: a pipe or a device named like a shortcut would never end.
    std::error_code error;
    // With the error_code form, a missing or unreachable path gives false instead of throwing. A
    // symbolic link is followed to its target.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(kMaxShortcutFile, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read in a failed state, which is normal here, so the
    // byte count is used instead of the stream's state.
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::optional<std::string> url = ShortcutUrl(bytes, *kind);
    if (!url) return std::nullopt;
    // Only the last extension goes: "my.site.url" is named "my.site". A dot is sure to be found,
    // since the kind was recognised by one.
    return Shortcut{std::string(fileName.substr(0, fileName.rfind('.'))), std::move(*url)};
}

}  // namespace trevallo
