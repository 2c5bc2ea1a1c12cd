// The site rules of one HTTP request: banned when the host's marks or a banned URL entry say so,
// then let through after all when an approval accepts the URL, the Referer, the host or the
// Referer, in that order.
#pragma once

#include <string_view>

class CSites;

struct SiteRequest {
    bool hostBanned = false;  // what the DNS cache's marks said of the host
    std::string_view url;     // the request's URL as built from its header
    std::string_view referer;
    std::string_view host;  // the host the browser asked for
    std::string_view user;
};

bool IsRequestBanned(const CSites* sites, const SiteRequest& request);
