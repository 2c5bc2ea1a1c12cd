#include "admin/core/ListRules.h"

int32_t CListRules::ColumnKind(int column) const {
    const std::vector<ListColumn>& columns = Columns();
    return column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].kind : -1;
}

int CListRules::ColumnOfKind(int32_t kind) const {
    const std::vector<ListColumn>& columns = Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].kind == kind) return static_cast<int>(i);
    return 0;
}

bool CListRules::HasKind(int32_t kind) const {
    for (const ListColumn& column : Columns())
        if (column.kind == kind) return true;
    return false;
}
