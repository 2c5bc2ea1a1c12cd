// A piece of pending prefetch work: a fetched page to scan for links, or one URL to fetch.
#pragma once

#include <cstdint>
#include <string>

#include "engine/prefetch/PrefetchPage.h"

struct CPrefetchRequest {
    PrefetchPage page;  // the page scanned, or what a URL is fetched for
    std::string body;   // the page's bytes; empty for a URL
    // A URL to fetch instead of a page.
    bool isUrl = false;
    std::string url;
    int32_t depth = -1;
    int redirects = 0;  // how many redirects led here

    // Scheduled work (a task's URL and what it leads to) is cancelled apart from a browser's.
    bool IsScheduled() const { return page.scheduled; }
};
