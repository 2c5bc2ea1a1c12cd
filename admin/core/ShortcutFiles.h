// Internet shortcuts as browsers and desktops save them: a ".url" file (section "InternetShortcut",
// names without case, as any profile) or a ".desktop" web link (section "Desktop Entry" with
// Type=Link, names as written). Both are outside input: any bytes give an address or none.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trevallo {

// Longest address taken from a shortcut, in bytes; a longer one is cut at a character's start.
inline constexpr size_t kMaxShortcutUrl = 2047;

enum class ShortcutKind { kInternetShortcut, kDesktopLink };

struct Shortcut {
    std::string name;
    std::string url;
};

// The address the shortcut's bytes hold; none without the section, the value, or (for a desktop
// file) Type=Link. An empty address is none.
std::optional<std::string> ShortcutUrl(std::string_view bytes, ShortcutKind kind);
// The kind of a shortcut by its file name's extension (".url" or ".desktop", without case).
std::optional<ShortcutKind> ShortcutKindOf(std::string_view fileName);
// The shortcut in a file, named by the file's name without folder and extension; none for a file
// that is missing, of another kind, or holds no address.
std::optional<Shortcut> ReadShortcutFile(const std::string& path);

}  // namespace trevallo
