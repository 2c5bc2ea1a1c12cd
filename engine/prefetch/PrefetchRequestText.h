// The request a worker sends the engine's HTTP proxy for one link: a plain HTTP/1.0 GET with the
// page as referer, the browser's own fields and the private lines that mark it as a prefetch.
#pragma once

#include <string>

#include "engine/prefetch/PrefetchLink.h"
#include "engine/prefetch/PrefetchPage.h"

// `maxDepth` goes out for scheduled work only.
std::string BuildPrefetchRequest(const PrefetchPage& page, const CPrefetchLink& link, int32_t maxDepth);

// The page's own URL, the referer of its links.
std::string PageUrl(const PrefetchPage& page);
