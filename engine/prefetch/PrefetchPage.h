// What a worker takes from the request of the page it scans (or of the URL it fetches): where the
// page lies, the browser's fields the prefetch requests repeat, and the private prefetch lines.
#pragma once

#include <cstdint>
#include <string>

class CHttpHeader;

struct PrefetchPage {
    std::string host;  // lower case
    int32_t port = 80;
    std::string path = "/";
    std::string userAgent, accept, acceptLanguage, acceptCharset;
    bool hasCookie = false;
    std::string cookie;
    bool hasDepth = false;  // fetched by the prefetcher itself, not by a browser
    int32_t depth = 0;
    int32_t maxDepth = -1;  // "DV-Precache-MaxDepth:", -1 when absent
    std::string client;     // the browser's machine the work is done for
    // Scheduled work: a task's URL, its identity and the time it was queued.
    bool scheduled = false;
    uint32_t task = 0;
    int32_t taskFlag = 0;
    int64_t scheduleTime = 0;  // seconds
};

PrefetchPage PageOfRequest(const CHttpHeader& request);
