// Reads arbitrary text as prefs.js (a profile may hold anything) and rewrites its proxy lines. The
// rewritten file reads back as exactly the values written, and rewriting it again changes nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client-setup/core/PrefsJs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the host to write, the rest the file.
    size_t split = input.find('\n');
    std::string host(split == std::string_view::npos ? std::string_view() : input.substr(0, split));
    std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
    prefs_js::Read(text);
    std::array<std::string, prefs_js::kPrefCount> values = {host, "80", host, "80",  host,
                                                            "80", "1",  host, "1080"};
    std::string rewritten = prefs_js::Rewrite(text, values);
    prefs_js::Values read = prefs_js::Read(rewritten);
    for (int pref = 0; pref < prefs_js::kPrefCount; ++pref)
        if (read[pref] != values[pref]) abort();
    if (prefs_js::Rewrite(rewritten, values) != rewritten) abort();
    return 0;
}
