// One URL a worker is to fetch: from a scanned page's tag, or a scheduled task's URL.
#pragma once

#include <cstdint>
#include <string>

struct CPrefetchLink {
    std::string url;  // absolute, "http://host[:port]/path"
    std::string host;
    int32_t port = 80;
    bool embedded = false;  // an image, background or frame of the page
    bool frame = false;
    int32_t depth = 0;  // sent as "DV-Precache-Depth:"
};
