// The edits a user's group list and a group's member list share. Names are keys compared exactly,
// and a list may hold a name twice (the engine appends members unchecked), so a rename or removal
// takes every equal entry.
#pragma once

#include <string>
#include <vector>

namespace names {

bool Contains(const std::vector<std::string>& list, const std::string& name);
// True when any entry was renamed.
bool RenameAll(std::vector<std::string>& list, const std::string& from, const std::string& to);
// True when any entry was removed.
bool RemoveAll(std::vector<std::string>& list, const std::string& name);
// Appends the name when it should be present and is missing, removes every entry of it when it
// should be absent; true when the list changed.
bool SetPresent(std::vector<std::string>& list, const std::string& name, bool present);

}  // namespace names
