// One entry of a context menu: a command (below 0: a separator), the id of its text in the string
// table, its menu flags as item records carry them, and a text that, when not empty, replaces the
// table's. Free of Qt and below the window programs, so that the item models that fill menus need
// no widgets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StringTable.h"

struct CPopupMenuItem {
    int32_t command = -1;
    int32_t stringId = 0;
    int32_t flags = 0;
    std::string text;

    bool IsSeparator() const { return command < 0; }
    std::string GetText() const { return text.empty() ? LoadString(static_cast<uint32_t>(stringId)) : text; }
};
