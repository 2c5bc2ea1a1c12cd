/*
 * Searches and edits name lists in place by exact comparison, case included; the entries that stay
 * keep their order.
 */
#include "shared/records/NameList.h"

#include <algorithm>

namespace names {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool RenameAll(std::vector<std::string>& list, const std::string& from, const std::string& to) {
    bool renamed = false;
    for (std::string& entry : list) {
        if (entry != from) continue;
        // Equal names are not merged: renaming a to b in the list a, b leaves b, b.
        entry = to;
        renamed = true;
    }
    return renamed;
}

bool RemoveAll(std::vector<std::string>& list, const std::string& name) {
    return std::erase(list, name) != 0;
}

bool SetPresent(std::vector<std::string>& list, const std::string& name, bool present) {
    if (!present) return RemoveAll(list, name);
    // Doubles already in the list stay; only a further one is refused.
    if (Contains(list, name)) return false;
    list.push_back(name);
    return true;
}

}  // namespace names
