// The remembered state of one list, in "View\<list name>": the kind it is arranged by, the
// direction, whether every change re-sorts, and each column's width and place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CListRules;

class CListSettings {
  public:
    explicit CListSettings(const CListRules& rules);

    // A stored -1 (or nothing) is the list's default kind, written back.
    int32_t ArrangeBy() const;
    void SetArrangeBy(int32_t kind) const;
    bool SortReversed() const;
    void SetSortReversed(bool reversed) const;
    // On by default, but off for the requests list, whose rows change all the time.
    bool AutoArrange() const;
    void SetAutoArrange(bool on) const;

    int32_t ColumnWidth(int column) const;
    void SetColumnWidth(int column, int32_t width) const;
    // The logical column at each header place; the natural order when the stored one is not a
    // permutation of the columns.
    std::vector<int> ColumnOrder() const;
    void SetColumnOrder(const std::vector<int>& order) const;

  private:
    const CListRules& m_rules;
    std::string m_section;
};

// Sorting by column kind: which header place shows the arrow, and which way.
struct SortOrder {
    int column;
    bool descending;
};

class CListSort {
  public:
    CListSort(const CListRules& rules, const CListSettings& settings)
        : m_rules(rules), m_settings(settings) {}
    // The order the settings hold now.
    SortOrder Current() const;
    // An arrange command: the current kind again flips the direction, another kind sorts
    // ascending by it; a negative kind re-sorts as things are.
    SortOrder ByKind(int32_t kind) const;
    // A click on a header: the arranged column ascending turns descending, anything else ascending.
    SortOrder ByHeaderClick(int column) const;

  private:
    const CListRules& m_rules;
    const CListSettings& m_settings;
};
