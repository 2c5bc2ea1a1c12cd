// Dialling on demand: its settings by name ("DialOnDemand") and the rules of the dial-up entry the
// view shows. The entry goes to the engine only when the administrator changed it, so that a
// visit never replaces the entry in use with one the view merely showed.
#pragma once

#include <string>
#include <vector>

#include "shared/records/DodEntry.h"
#include "ui/core/Form.h"

namespace dialer {
inline constexpr const char* kAutoDial = "AutoDial";

// In the order they are asked for and written.
const std::vector<FormSetting>& Settings();

// What becomes of an entry listed at `index` of the entries shown.
enum class Listed {
    kAdded,       // only added
    kShown,       // selected and shown: the first, while the engine has none in use
    kShownInUse,  // selected, with the fields of the entry in use
};
Listed OnListed(int index, const std::string& name, const CDodEntry* inUse);

// A dial-up entry's name and four fields, as shown or typed.
struct Entry {
    std::string name, user, password, domain, callback;
    bool operator==(const Entry&) const = default;
};
Entry FromRecord(const CDodEntry& record);
CDodEntry ToRecord(const Entry& entry);
// Whether the entry on screen goes to the engine: one is chosen and it differs from the one last
// shown or sent.
bool EntryToSend(const Entry& shown, const Entry& now);
}  // namespace dialer
