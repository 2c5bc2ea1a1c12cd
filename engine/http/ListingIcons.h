// The icons of the ftp:// gateway's listings, served from the engine's "Files" folder.
#pragma once

#include <array>
#include <string_view>

namespace www {

struct OwnPicture {
    const char* name;
    std::string_view bytes;
};

inline constexpr size_t kListingIconCount = 15;

const std::array<OwnPicture, kListingIconCount>& ListingIcons();

}  // namespace www
