// Feeds arbitrary bytes, in reads of the size the first byte chooses, to the monitor program's end
// of a menu link. Whatever the client sends, its list stays within the tray's command range: at
// most kMaxItems entries, ids 0 to 29 or a separator, and only the flags a client may set.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "monitor/core/MenuLinkConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    CMenuLinkConnection link(nullptr);
    bool closed = false;
    QObject::connect(&link, &CMenuLinkConnection::closed, [&] { closed = true; });
    for (size_t pos = 0; pos < bytes.size() && !closed; pos += piece)
        link.Receive(bytes.substr(pos, piece));
    if (link.Items().size() > CMenuLinkConnection::kMaxItems) __builtin_trap();
    for (const CPopupMenuItem& item : link.Items()) {
        if (item.IsSeparator()) {
            if (item.command != -1 || item.flags != 0 || !item.text.empty()) __builtin_trap();
            continue;
        }
        if (item.command > CMenuLinkConnection::kMaxItemId) __builtin_trap();
        if (static_cast<uint32_t>(item.flags) & ~CMenuLinkConnection::kAllowedFlags) __builtin_trap();
    }
    return 0;
}
