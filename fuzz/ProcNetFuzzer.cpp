// Parses arbitrary text as the kernel's route and device tables. Whatever the text, parsing ends,
// and every row it keeps names an interface that appears in the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/link/LinkTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const RouteRow& row : ParseProcNetRoute(text))
        if (row.interface.empty() || text.find(row.interface) == std::string_view::npos) abort();
    for (const CounterRow& row : ParseProcNetDev(text))
        if (row.interface.empty() || text.find(row.interface) == std::string_view::npos) abort();
    return 0;
}
