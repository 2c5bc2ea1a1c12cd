// The rules of the site lists: the ad sites, the filter sites and the four lists of CSite records
// (banned, approved, don't cache, don't prefetch), which differ only in name, hints and row image.
#pragma once

#include "admin/core/FilteringItems.h"
#include "admin/core/ListRules.h"

// Ad sites and filter sites: a name and a description.
class CNamedSiteListRules : public CListRules {
  public:
    enum Column { kName, kDescription };
    enum class Records { kAdSites, kFilterSites };

    explicit CNamedSiteListRules(Records records) : m_records(records) {}

    const char* ListName() const override;
    int32_t DefaultKind() const override { return 3; }
    int32_t HelpId() const override;
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int32_t Image(const CDVObject& record, int column) const override { return column == kName ? 0 : -1; }
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;

  private:
    struct Fields {
        const std::string& name;
        const std::string& description;
    };
    Fields FieldsOf(const CDVObject& record) const;

    Records m_records;
};

class CSiteListRules : public CListRules {
  public:
    enum Column { kName, kAddress, kDescription };
    using Kind = CDVSiteList::Kind;

    explicit CSiteListRules(Kind kind) : m_kind(kind) {}

    const char* ListName() const override;
    int32_t DefaultKind() const override { return 3; }
    int32_t HelpId() const override;
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    // The description on one line.
    std::string Text(const CDVObject& record, int column) const override;
    // The list's kind in column 0: 0 banned, 1 approved, 2 don't cache, 3 don't prefetch.
    int32_t Image(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;

  private:
    Kind m_kind;
};
