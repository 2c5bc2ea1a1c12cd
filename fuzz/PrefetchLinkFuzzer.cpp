// Scans arbitrary bytes as a page for the prefetcher's links. The first byte picks the page's depth,
// maximum and text-only switch. Whatever the bytes, every link found is an absolute "http://" URL on
// a host of letters, digits, '-' and '.', without query, brackets or line ends, and comes once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/prefetch/LinkScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PrefetchPage page;
    page.host = "site.test";
    page.port = (data[0] & 1) ? 8080 : 80;
    page.path = "/dir/page.html";
    page.hasDepth = (data[0] & 2) != 0;
    page.depth = page.hasDepth ? (data[0] >> 2) & 1 : 0;
    page.maxDepth = (data[0] & 8) ? 2 : -1;
    LinkRules rules;
    rules.loadTextOnly = (data[0] & 16) != 0;
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::set<std::string> seen;
    for (const CPrefetchLink& link : ScanLinks(body, page, rules)) {
        if (!link.url.starts_with("http://" + link.host)) abort();
        if (link.host.empty() ||
            link.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos)
            abort();
        if (link.url.find_first_of("?[]\r\n \t") != std::string::npos) abort();
        if (link.port < 1 || link.port > 65535) abort();
        if (!seen.insert(link.url).second) abort();
    }
    return 0;
}
