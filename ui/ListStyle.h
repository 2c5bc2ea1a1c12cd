// The program's "View"/"List" value on a list: full-row selection and movable columns.
#pragma once

#include <cstdint>

class QTreeView;

void ApplyListStyle(QTreeView& list, int32_t style);
