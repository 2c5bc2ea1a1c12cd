/*
 * Turns an ad list into the changes an import has to make. A path picks the format, a text or
 * database is reduced to named sections, and PlanImport divides those into global strings, merged
 * into the caller's list, and site strings, handed to ApplySite. Nothing is sent from here: the
 * result is a plan of complete site records with their codes and a flag telling whether the
 * globals grew. The engine's site records passed in are only read, and edits go to copies.
 */
#include "admin/core/AdImport.h"

#include <algorithm>

#include "platform/Format.h"
#include "shared/records/AdSitesImage.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/HttpHeaderText.h"

namespace adimport {

namespace {

constexpr std::string_view kSubHttp = "sub-http";
constexpr std::string_view kSkipGlobals = "skip-globals";

bool Contains(std::string_view text, std::string_view part) {
    return http::FindNoCase(text, part) != std::string_view::npos;
}

// Calls `line` with each line of the text, blanks (a CR of CR LF among them) trimmed.
template <class Each>
void EachLine(std::string_view text, Each line) {
    // An empty text gives no call at all, and a final LF adds no empty line: "a\n" calls `line`
    // once, with "a".
    while (!text.empty()) {
        size_t end = text.find('\n');
        line(Trim(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The words of the text, split at blanks.
void AppendWords(std::string_view text, std::vector<std::string>& words) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    while (true) {
        size_t start = text.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) return;
        text.remove_prefix(start);
        size_t end = text.find_first_of(kBlanks);
        words.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end);
    }
}

}  // namespace

Format FormatOf(std::string_view path) {
    // The first match wins, so "ads.AdSites.txt" is read as an ad database and not as a plain
    // list.
    if (Contains(path, ".AdSites")) return Format::kAdSites;
    if (Contains(path, ".txt") || Contains(path, ".text")) return Format::kPlainList;
    return Format::kSectionList;
}

std::vector<std::string> ReadPlainList(std::string_view text) {
    std::vector<std::string> strings;
    EachLine(text, [&](std::string_view line) {
        if (!line.empty()) strings.emplace_back(line);
    });
    return strings;
}

std::vector<Section> ReadSectionList(std::string_view text) {
    std::vector<Section> sections;
    // True while the last section line ended in '\'. It is set only after a section was pushed, so
    // sections.back() below has an element to work on.
    bool open = false;
    EachLine(text, [&](std::string_view line) {
        // Returns before `open` is touched, so blank and '#' lines do not end a continued section:
        // "a: x \", "# note", "y" gives the section "a" with x and y.
        if (line.empty() || line.front() == '#') return;
        std::string_view rest = line;
        if (!open) {
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) return;
            sections.push_back({std::string(Trim(line.substr(0, colon))), {}});
            rest = line.substr(colon + 1);
            open = true;
        }
        // EachLine has already trimmed the line, so a '\' with blanks after it still continues.
        // Words are split line by line: "one\" followed by "two" gives two strings, not "onetwo".
        bool continued = rest.ends_with('\\');
        if (continued) rest.remove_suffix(1);
        AppendWords(rest, sections.back().strings);
        open = continued;
    });
    return sections;
}

bool MergeGlobalStrings(std::vector<std::string>& list, const std::vector<std::string>& incoming) {
    bool appended = false;
    for (const std::string& string : incoming) {
        // A string that contains a kept one adds nothing, since the shorter one already matches
        // wherever it would. Order matters: after "/ads/" the string "/ads/banner" is dropped, but
        // in the other order both stay.
        bool known = std::any_of(list.begin(), list.end(),
                                 [&](const std::string& kept) { return Contains(string, kept); });
        if (known) continue;
        // The list grows while `incoming` is being walked, so the two must not be the same vector.
        list.push_back(string);
        appended = true;
    }
    return appended;
}

std::optional<SiteUpdate> ApplySite(const std::vector<std::shared_ptr<CDVObject>>& sites,
                                    const std::string& name, const std::vector<std::string>& strings) {
    const CAdSite* found = nullptr;
    for (const auto& record : sites) {
        // Null entries and records of other classes come out as null here and are passed over.
        auto* site = dynamic_cast<const CAdSite*>(record.get());
        if (site && EqualsNoCase(site->m_site, name)) {
            found = site;
            break;
        }
    }
    SiteUpdate update{{}, found ? CFG_MODIFY_AD_SITE : CFG_ADD_AD_SITE};
    CAdSite& site = update.site;
    if (found)
        site.CopyFrom(*found);
    else
        site.m_site = name;
    // A new site counts as a change even without strings, so "example.com:" alone still adds it.
    bool changed = !found;
    for (const std::string& string : strings) {
        if (EqualsNoCase(string, kSubHttp)) {
            // The old value has to be read before it is overwritten. Switches are only turned on
            // here; a list that lacks the word leaves a set switch as it is.
            changed |= !site.m_redirectsAreAds;
            site.m_redirectsAreAds = 1;
        } else if (EqualsNoCase(string, kSkipGlobals)) {
            changed |= !site.m_exclusive;
            site.m_exclusive = 1;
        } else if (std::find(site.m_fragments.begin(), site.m_fragments.end(), string) ==
                   site.m_fragments.end()) {
            site.m_fragments.push_back(string);
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    return update;
}

ImportPlan PlanImport(std::vector<std::string>& globals, const std::vector<Section>& sections,
                      const std::vector<std::shared_ptr<CDVObject>>& sites) {
    ImportPlan plan;
    // Joining comes first because ApplySite looks only at the engine's sites, not at updates
    // already planned. Without it "a.com: x" and "A.com: y" would give two adds; joined, they are
    // one section under the first spelling, with x and y.
    std::vector<Section> joined;
    for (const Section& section : sections) {
        if (section.name == "*") {
            // '|=' evaluates its right side every time, so later "*" sections are merged even
            // after one has set the flag.
            plan.globalsChanged |= MergeGlobalStrings(globals, section.strings);
            continue;
        }
        // A site without a name would match no host.
        if (section.name.empty()) continue;
        auto same = std::find_if(joined.begin(), joined.end(),
                                 [&](const Section& kept) { return EqualsNoCase(kept.name, section.name); });
        if (same == joined.end())
            joined.push_back(section);
        else
            same->strings.insert(same->strings.end(), section.strings.begin(), section.strings.end());
    }
    for (const Section& section : joined)
        if (std::optional<SiteUpdate> update = ApplySite(sites, section.name, section.strings))
            plan.sites.push_back(std::move(*update));
    return plan;
}

std::vector<Section> SectionsOf(const CAdSitesImage& image) {
    std::vector<Section> sections{{"*", image.header.m_fragments}};
    for (const auto& site : image.sites) {
        Section section{site->m_site, site->m_fragments};
        // Written as the words ApplySite recognises, so a switch in a database takes the same path
        // as one in a text list.
        if (site->m_redirectsAreAds) section.strings.emplace_back(kSubHttp);
        if (site->m_exclusive) section.strings.emplace_back(kSkipGlobals);
        sections.push_back(std::move(section));
    }
    return sections;
}

TypedAdSite SplitAdSiteName(std::string_view typed) {
    if (size_t scheme = typed.find("://"); scheme != std::string_view::npos) typed.remove_prefix(scheme + 3);
    size_t slash = typed.find('/');
    if (slash == std::string_view::npos) return {std::string(typed), {}};
    return {std::string(typed.substr(0, slash)), std::string(typed.substr(slash))};
}

}  // namespace adimport
