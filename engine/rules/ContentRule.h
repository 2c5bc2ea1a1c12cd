// The content-filter rule one answer is scanned with: the per-site rule laid over the default rule
// switch by switch, each switch already tested against the user's selections, so the scanner reads
// plain flags.
#pragma once

#include <array>
#include <string_view>

#include "engine/rules/WordList.h"
#include "shared/records/FilterSite.h"

struct ContentRule {
    bool ads = false;
    bool autoRefresh = false;
    bool popups = false;
    bool backgroundImages = false;
    bool backgroundSound = false;
    bool applets = false;
    bool javaScript = false;
    bool vbScript = false;
    std::array<bool, kWordListCount> words{};  // by WordListKind
    bool automaticBan = false;                 // the default rule's

    bool operator==(const ContentRule&) const = default;

    bool AnyWords() const;
    // Nothing to scan for.
    bool IsEmpty() const;

    // `site` (may be null) over `defaults`: a switch of 2 and a selection with its use-default switch
    // set take the default rule's. A switch is on when it is 1 and its selection holds the user (a
    // client without a user counts as held).
    static ContentRule Combine(const CFilterSite* site, const CFilterSite& defaults, std::string_view user);
};
