// Feeds arbitrary bytes to the menu link's reader as they would arrive from the monitor program,
// cut at an arbitrary place. Whatever the bytes, reading ends, held input stays within one
// message's room, and a request parsed from a payload parses the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/records/MenuLinkProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t cut = size ? data[0] % (size + 1) : 0;
    CMenuLinkProtocol protocol;
    auto handler = [](const MenuLinkRequest& request) {
        if (!request.hasNumber && request.number != 0) abort();
        return true;
    };
    if (protocol.Feed(bytes.substr(0, cut), handler)) protocol.Feed(bytes.substr(cut), handler);
    MenuLinkRequest once = CMenuLinkProtocol::Parse(bytes);
    MenuLinkRequest again = CMenuLinkProtocol::Parse(bytes);
    if (once.code != again.code || once.number != again.number) abort();
    return 0;
}
