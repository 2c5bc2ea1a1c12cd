/*
 * Supplies the names, help ids, columns, change hints, cell texts and sort orders of the site
 * lists. CNamedSiteListRules picks its record type by m_records, and FieldsOf hands the two texts
 * of a record to Text and Compare. CSiteListRules reads one record type, CSite, and takes what
 * differs between its four lists from a table indexed by m_kind. Neither class checks a record's
 * type, so a rules object must be given records of its own list.
 */
#include "admin/core/SiteListRules.h"

#include "admin/core/HelpIds.h"
#include "admin/core/UpdateHints.h"
#include "admin/core/UserListRules.h"
#include "shared/records/AdSite.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"

using listrules::CompareNoCase;
using listrules::CompareThen;

namespace {

struct SiteListKind {
    const char* listName;
    int32_t helpId;
    ListHints hints;
};

// The row is picked by the numeric value of the kind, so the order must stay banned 0, approved 1,
// don't cache 2, don't prefetch 3. Within a row the hints run added, deleted, changed, while their
// numbers run added, changed, deleted (310, 312, 311 for the banned list).
const SiteListKind kSiteListKinds[] = {
    {"Banned Sites List",
     help_id::kBannedSitesList,
     {HINT_BANNED_ADDED, HINT_BANNED_DELETED, HINT_BANNED_CHANGED}},
    {"Approved Sites List",
     help_id::kApprovedSitesList,
     {HINT_APPROVED_ADDED, HINT_APPROVED_DELETED, HINT_APPROVED_CHANGED}},
    {"Dont Cache Sites List",
     help_id::kDontCacheSitesList,
     {HINT_DONT_CACHE_ADDED, HINT_DONT_CACHE_DELETED, HINT_DONT_CACHE_CHANGED}},
    {"Dont Prefetch Sites List",
     help_id::kDontPrefetchSitesList,
     {HINT_DONT_PREFETCH_ADDED, HINT_DONT_PREFETCH_DELETED, HINT_DONT_PREFETCH_CHANGED}},
};

const SiteListKind& KindOf(CSiteListRules::Kind kind) {
    return kSiteListKinds[static_cast<int>(kind)];
}

const CSite& AsSite(const CDVObject& record) {
    return static_cast<const CSite&>(record);
}

}  // namespace

const char* CNamedSiteListRules::ListName() const {
    return m_records == Records::kAdSites ? "Ad Sites List" : "Filter Sites List";
}

int32_t CNamedSiteListRules::HelpId() const {
    return m_records == Records::kAdSites ? help_id::kAdSitesList : help_id::kFilterSitesList;
}

const std::vector<ListColumn>& CNamedSiteListRules::Columns() const {
    // Static because the caller gets a reference. The entries follow the Column enum, by which
    // Text and Compare read a column number.
    static const std::vector<ListColumn> columns = {{"Name", 180, 3}, {"Description", 360, 7}};
    return columns;
}

ListHints CNamedSiteListRules::Hints() const {
    if (m_records == Records::kAdSites)
        return {HINT_AD_SITE_ADDED, HINT_AD_SITE_DELETED, HINT_AD_SITE_CHANGED};
    return {HINT_FILTER_SITE_ADDED, HINT_FILTER_SITE_DELETED, HINT_FILTER_SITE_CHANGED};
}

// The result refers to the strings inside the record and copies nothing, so it must not outlive
// the record.
CNamedSiteListRules::Fields CNamedSiteListRules::FieldsOf(const CDVObject& record) const {
    if (m_records == Records::kAdSites) {
        const auto& site = static_cast<const CAdSite&>(record);
        return {site.m_site, site.m_description};
    }
    const auto& site = static_cast<const CFilterSite&>(record);
    return {site.m_site, site.m_description};
}

std::string CNamedSiteListRules::Text(const CDVObject& record, int column) const {
    Fields fields = FieldsOf(record);
    switch (column) {
        case kName:
            return fields.name;
        case kDescription:
            return fields.description;
        default:
            return {};
    }
}

int CNamedSiteListRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    Fields x = FieldsOf(a), y = FieldsOf(b);
    // The names go along as the second pair, for descriptions that tie. A column other than
    // kDescription, even an unknown one, sorts by name.
    if (column == kDescription) return CompareThen(x.description, y.description, x.name, y.name);
    return CompareNoCase(x.name, y.name);
}

const char* CSiteListRules::ListName() const {
    return KindOf(m_kind).listName;
}

int32_t CSiteListRules::HelpId() const {
    return KindOf(m_kind).helpId;
}

const std::vector<ListColumn>& CSiteListRules::Columns() const {
    static const std::vector<ListColumn> columns = {
        {"Name", 200, 3}, {"Address", 200, 4}, {"Description", 300, 7}};
    return columns;
}

ListHints CSiteListRules::Hints() const {
    return KindOf(m_kind).hints;
}

std::string CSiteListRules::Text(const CDVObject& record, int column) const {
    const CSite& site = AsSite(record);
    switch (column) {
        case kName:
            return site.m_name;
        case kAddress:
            return site.m_address;
        case kDescription:
            return users::OneLine(site.m_description);
        default:
            return {};
    }
}

// The kind's number is the image index too, so renumbering Kind would change the row images as
// well as the table lookup.
int32_t CSiteListRules::Image(const CDVObject&, int column) const {
    return column == kName ? static_cast<int32_t>(m_kind) : -1;
}

int CSiteListRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CSite& x = AsSite(a);
    const CSite& y = AsSite(b);
    switch (column) {
        case kAddress:
            return CompareThen(x.m_address, y.m_address, x.m_name, y.m_name);
        case kDescription:
            // Sorts by the description as stored, not by the one-line text that Text shows.
            return CompareThen(x.m_description, y.m_description, x.m_name, y.m_name);
        default:
            return CompareNoCase(x.m_name, y.m_name);
    }
}
