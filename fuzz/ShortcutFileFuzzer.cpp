// Feeds arbitrary bytes to the reading of an Internet shortcut; the first byte's low bit picks a
// desktop web link rather than a ".url" file. Whatever the bytes, an address is never empty, never
// longer than the limit, holds no NUL and no line end of the file, and (for a ".url" file, whose
// values have no escapes) is a piece of the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "admin/core/ShortcutFiles.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool desktop = (data[0] & 1) != 0;
    std::optional<std::string> url = trevallo::ShortcutUrl(
        bytes, desktop ? trevallo::ShortcutKind::kDesktopLink : trevallo::ShortcutKind::kInternetShortcut);
    if (!url) return 0;
    Check(!url->empty() && url->size() <= trevallo::kMaxShortcutUrl);
    Check(url->find('\0') == std::string::npos);
    if (!desktop) {
        Check(url->find_first_of("\r\n") == std::string::npos);
        Check(bytes.find(*url) != std::string_view::npos);
    }
    return 0;
}
