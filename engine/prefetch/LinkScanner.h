// Finds the links of an HTML page that the prefetcher may load ahead: the table's tags with their
// URL attributes, resolved against the page, as deep as allowed. Only plain "http:" or scheme-less
// links to hosts of letters, digits, '-' and '.' are kept; links the cache would never keep (with a
// query) and links to other hosts from a browser's page are dropped, and each URL comes once.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefetch/PrefetchLink.h"
#include "engine/prefetch/PrefetchPage.h"

struct LinkRules {
    int32_t precacheDepth = 1;  // the depth limit when the page names none
    bool loadTextOnly = false;
    // The prefetch filters let the URL be fetched.
    std::function<bool(const std::string& url)> allowed;
    // The URL is an advertisement of the host.
    std::function<bool(const std::string& host, const std::string& url)> isAd;
    // Asked before each link value is looked at; false ends the scan.
    std::function<bool()> pace;
};

// `body` is the page without its header; scanning ends early once `stop` is set.
std::vector<CPrefetchLink> ScanLinks(std::string_view body, const PrefetchPage& page, const LinkRules& rules,
                                     const std::atomic<bool>* stop = nullptr);

// The absolute URL of a link value on the page, or nothing when it is not one to follow.
struct ResolvedLink {
    std::string url, host, path;
    int32_t port = 80;
    bool ownHost = false;  // the value named its host
};
bool ResolveLink(std::string_view value, const PrefetchPage& page, ResolvedLink& link);
