// How the ad database view takes in an ad list: the three file formats, the merge of global
// strings, what a listed site does to the ad sites the engine has, and the ad-site dialog's reading
// of a typed name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/AdSite.h"

class CDVObject;
struct CAdSitesImage;

namespace adimport {

// The fixed name of the section-list format's file.
inline constexpr const char* kSectionListFileName = "AdFilter.lst";

enum class Format { kAdSites, kPlainList, kSectionList };
// By text anywhere in the path, letter case aside: ".AdSites", then ".txt" or ".text", else the
// section list.
Format FormatOf(std::string_view path);

// One line a string, blanks trimmed at both ends, empty lines dropped; LF or CR LF.
std::vector<std::string> ReadPlainList(std::string_view text);

// A section: "name: strings", continued on the next line while a line ends in '\'. The name "*"
// holds global strings. Lines starting with '#' and lines outside a section without ':' are passed
// over.
struct Section {
    std::string name;
    std::vector<std::string> strings;
};
std::vector<Section> ReadSectionList(std::string_view text);

// Appends to the list each incoming string that holds no string already there (letter case aside),
// the ones appended included; true when one was appended.
bool MergeGlobalStrings(std::vector<std::string>& list, const std::vector<std::string>& incoming);

// What a listed site becomes: the site to send and its code, CFG_ADD_AD_SITE for a name the engine
// lacks (compared without case), CFG_MODIFY_AD_SITE for one it has and gains strings or switches.
// The strings "sub-http" and "skip-globals" set the switches instead of being matched.
struct SiteUpdate {
    CAdSite site;
    int32_t code;
};
std::optional<SiteUpdate> ApplySite(const std::vector<std::shared_ptr<CDVObject>>& sites,
                                    const std::string& name, const std::vector<std::string>& strings);

// What an import changes: the global strings (merged into `globals`) and the sites to send. Sections
// of one name (letter case aside) are taken together, so a site new to the engine is added once;
// sections without a name are passed over.
struct ImportPlan {
    bool globalsChanged = false;
    std::vector<SiteUpdate> sites;
};
ImportPlan PlanImport(std::vector<std::string>& globals, const std::vector<Section>& sections,
                      const std::vector<std::shared_ptr<CDVObject>>& sites);
// An ad database file as sections: its header's strings as "*", each site's strings with its
// switches as words.
std::vector<Section> SectionsOf(const CAdSitesImage& image);

// A name typed in the ad-site dialog: what follows the first "://", cut at the first '/'; the rest
// from that '/' on is a string waiting to be added.
struct TypedAdSite {
    std::string name;
    std::string path;
};
TypedAdSite SplitAdSiteName(std::string_view typed);

}  // namespace adimport
