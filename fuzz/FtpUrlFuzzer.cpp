// Feeds arbitrary text to the ftp:// URL parser. Whatever it accepts has a sound host, a port of
// 1-65535 and no CR, LF or NUL in any decoded part, and its path starts with '/'.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ftpwire/FtpUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ftp::FtpUrl> url = ftp::ParseFtpUrl(text);
    if (!url) return 0;
    if (url->host.empty() || url->port < 1 || url->port > 65535 || url->path.empty() || url->path[0] != '/')
        __builtin_trap();
    constexpr std::string_view kBreaks("\r\n\0", 3);
    for (const std::string& part : {url->user, url->password, url->host, url->path})
        if (part.find_first_of(kBreaks) != std::string::npos) __builtin_trap();
    if (ftp::PercentDecode(ftp::PercentEncodePath(url->path)) != url->path) __builtin_trap();
    return 0;
}
