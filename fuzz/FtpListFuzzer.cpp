// Feeds arbitrary lines to the LIST parser. An entry it gives has a name that is one path element
// without control bytes, a time within its ranges and a size of -1 or more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ftpwire/FtpList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    std::optional<ftp::ListEntry> entry = ftp::ParseListLine(line);
    if (!entry) return 0;
    if (entry->name.empty() || entry->name == "." || entry->name == "..") __builtin_trap();
    for (char c : entry->name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    const ftp::ListTime& t = entry->time;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59)
        __builtin_trap();
    if (entry->size < -1) __builtin_trap();
    return 0;
}
