// What the ftp:// gateway writes for a browser: a folder's listing as an HTML page, and the type
// and date lines of a file it passes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ftpwire/FtpList.h"

namespace ftpgate {

struct Listing {
    std::string folder;                // decoded, starting and ending with '/'
    std::string baseUrl;               // the page's own URL, ending in '/'; empty: no BASE element
    std::vector<std::string> welcome;  // the greeting's lines, codes still on them
    std::vector<ftp::ListEntry> entries;
    std::string iconBase;  // where the icons are: a URL ending in '/'; empty: no icons
};

// The page's body.
std::string BuildListingPage(const Listing& listing);
// 1234567 as "1,234,567".
std::string FormatGroupedNumber(int64_t value);
// The icon's file name for an entry.
std::string IconFor(const ftp::ListEntry& entry);
// The answer's type by the name's extension.
std::string ContentTypeFor(std::string_view name);
// "%a, %d %b %Y %H:%M:%S GMT" of an MDTM answer's "YYYYMMDDHHMMSS"; empty when it is not that.
std::string HttpDateOfModifyTime(std::string_view text);

}  // namespace ftpgate
