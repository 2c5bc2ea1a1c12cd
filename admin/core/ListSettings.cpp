/*
 * Keeps one list's view state in its settings section and turns arrange commands and header clicks
 * into a sort order. Getters read the section anew and setters write to it at once, so no setting
 * is cached in the objects. The sort stores a column kind, not a column number, and the rules
 * translate between the two. CListSort works entirely through the settings: it changes kind and
 * direction there, then returns the column and direction to show.
 */
#include "admin/core/ListSettings.h"

#include <algorithm>
#include <cstring>

#include "admin/core/ListRules.h"
#include "admin/core/TrevalloSettings.h"

namespace {

std::string WidthName(int column) {
    return "Column " + std::to_string(column) + " Width";
}
std::string OrderName(int column) {
    return "Column " + std::to_string(column) + " Order";
}

}  // namespace

// The rules are kept by reference and must outlive this object.
CListSettings::CListSettings(const CListRules& rules)
    : m_rules(rules), m_section(std::string("View\\") + rules.ListName()) {}

// A read can write: when the default is used it is stored at once, so later reads find a real
// kind.
int32_t CListSettings::ArrangeBy() const {
    int32_t kind = trevallo::Section(m_section).GetInt("ArrangeBy", -1);
    if (kind != -1) return kind;
    SetArrangeBy(m_rules.DefaultKind());
    return m_rules.DefaultKind();
}

void CListSettings::SetArrangeBy(int32_t kind) const {
    trevallo::Section(m_section).SetInt("ArrangeBy", kind);
}

bool CListSettings::SortReversed() const {
    return trevallo::Section(m_section).GetInt("SortReversed", 0) != 0;
}

void CListSettings::SetSortReversed(bool reversed) const {
    trevallo::Section(m_section).SetInt("SortReversed", reversed ? 1 : 0);
}

bool CListSettings::AutoArrange() const {
    // The default hangs on the exact text of the list name, letter case included.
    int32_t byDefault = std::strcmp(m_rules.ListName(), "Requests List") == 0 ? 0 : 1;
    return trevallo::Section(m_section).GetInt("AutoArrange", byDefault) != 0;
}

void CListSettings::SetAutoArrange(bool on) const {
    trevallo::Section(m_section).SetInt("AutoArrange", on ? 1 : 0);
}

int32_t CListSettings::ColumnWidth(int column) const {
    const std::vector<ListColumn>& columns = m_rules.Columns();
    // A column the rules do not have falls back to 100; a stored width wins over either default.
    int32_t byDefault =
        column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].width : 100;
    return trevallo::Section(m_section).GetInt(WidthName(column), byDefault);
}

void CListSettings::SetColumnWidth(int column, int32_t width) const {
    trevallo::Section(m_section).SetInt(WidthName(column), width);
}

std::vector<int> CListSettings::ColumnOrder() const {
    int count = static_cast<int>(m_rules.Columns().size());
    std::vector<int> natural(count), stored(count);
    for (int i = 0; i < count; ++i) {
        natural[i] = i;
        // A place with nothing stored counts as its own index. With three columns, 2,0,1 is
        // accepted, but a lone stored 1 at place 0 gives 1,1,2 and so the natural order.
        stored[i] = trevallo::Section(m_section).GetInt(OrderName(i), i);
    }
    // A hand-edited or stale order would hide a column or show one twice.
    if (!std::is_permutation(stored.begin(), stored.end(), natural.begin())) return natural;
    return stored;
}

void CListSettings::SetColumnOrder(const std::vector<int>& order) const {
    for (size_t i = 0; i < order.size(); ++i)
        trevallo::Section(m_section).SetInt(OrderName(static_cast<int>(i)), order[i]);
}

SortOrder CListSort::Current() const {
    return {m_rules.ColumnOfKind(m_settings.ArrangeBy()), m_settings.SortReversed()};
}

SortOrder CListSort::ByKind(int32_t kind) const {
    // Read before any change, since the stored kind decides between flipping and starting
    // ascending. From kind 5 ascending, 5 gives descending and 7 then gives ascending.
    int32_t current = m_settings.ArrangeBy();
    if (kind < 0) return Current();
    if (kind == current) {
        m_settings.SetSortReversed(!m_settings.SortReversed());
    } else {
        m_settings.SetSortReversed(false);
        m_settings.SetArrangeBy(kind);
    }
    return Current();
}

SortOrder CListSort::ByHeaderClick(int column) const {
    int32_t kind = m_rules.ColumnKind(column);
    // Worked out before the writes below: once the clicked kind is stored, the comparison would
    // always hold.
    bool descending = kind == m_settings.ArrangeBy() && !m_settings.SortReversed();
    m_settings.SetSortReversed(descending);
    m_settings.SetArrangeBy(kind);
    // Returns the clicked column itself; Current() would name the first column of that kind.
    return {column, descending};
}
