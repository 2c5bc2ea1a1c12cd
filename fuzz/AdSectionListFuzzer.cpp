// Feeds arbitrary bytes to the section ad list reader and plans the import against no sites. Every
// string read is a non-empty piece of the bytes without blanks; each section's name is a trimmed
// piece without ':'; every planned site is new, named by a section, and holds no string twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "admin/core/AdImport.h"
#include "shared/records/ConfigCodes.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<adimport::Section> sections = adimport::ReadSectionList(bytes);
    for (const adimport::Section& section : sections) {
        Check(section.name.find(':') == std::string::npos);
        Check(bytes.find(section.name) != std::string_view::npos);
        for (const std::string& string : section.strings) {
            Check(!string.empty() && string.find_first_of(" \t\r\n\v\f") == std::string::npos);
            Check(bytes.find(string) != std::string_view::npos);
        }
    }
    std::vector<std::string> globals;
    adimport::ImportPlan plan = adimport::PlanImport(globals, sections, {});
    for (const adimport::SiteUpdate& update : plan.sites) {
        Check(update.code == CFG_ADD_AD_SITE);
        Check(std::any_of(sections.begin(), sections.end(), [&](const adimport::Section& section) {
            return section.name == update.site.m_site;
        }));
        std::vector<std::string> fragments = update.site.m_fragments;
        std::sort(fragments.begin(), fragments.end());
        Check(std::adjacent_find(fragments.begin(), fragments.end()) == fragments.end());
    }
    return 0;
}
