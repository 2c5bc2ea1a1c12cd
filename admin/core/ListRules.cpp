/*
 * Looks up list columns by position or kind through Columns(), and compares texts without case for
 * sorting.
 */
#include "admin/core/ListRules.h"

#include <QString>

int32_t CListRules::ColumnKind(int column) const {
    const std::vector<ListColumn>& columns = Columns();
    return column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].kind : -1;
}

int CListRules::ColumnOfKind(int32_t kind) const {
    const std::vector<ListColumn>& columns = Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].kind == kind) return static_cast<int>(i);
    // Also the answer when the first column matches, so HasKind is needed to tell an absent kind
    // from column 0.
    return 0;
}

bool CListRules::HasKind(int32_t kind) const {
    for (const ListColumn& column : Columns())
        if (column.kind == kind) return true;
    return false;
}

int listrules::CompareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

int listrules::CompareThen(const std::string& a, const std::string& b, const std::string& a2,
                           const std::string& b2) {
    // The second pair decides only when the first is equal apart from case.
    if (int r = CompareNoCase(a, b)) return r;
    return CompareNoCase(a2, b2);
}
