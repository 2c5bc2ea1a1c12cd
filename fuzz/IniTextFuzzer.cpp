// Reads arbitrary text as an INI file (profiles.ini, installs.ini, BFBrowser.ini): every section and
// key the section reader lists is found with the same value by the key lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client-setup/core/IniText.h"
#include "platform/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto sections = ini_text::Sections(text);
    for (size_t i = 0; i < sections.size() && i < 16; ++i) {
        // The lookup takes the first section of a name.
        bool first = true;
        for (size_t j = 0; j < i; ++j)
            first = first && !EqualsNoCase(sections[j].name, sections[i].name);
        if (!first) continue;
        for (size_t k = 0; k < sections[i].values.size() && k < 16; ++k) {
            const std::string& key = sections[i].values[k].first;
            if (ini_text::Find(text, sections[i].name, key) != ini_text::ValueOf(sections[i], key)) abort();
        }
    }
    return 0;
}
