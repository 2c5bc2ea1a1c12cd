// Feeds arbitrary bytes to the prefetcher's answer reader in pieces whose lengths the first byte
// seeds. Whatever the bytes, the reader never counts more body than it was given, a complete answer
// with a length has at least that many body bytes, and a redirect's target is empty or "http:".
#include <strings.h>
#include <cstddef>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "engine/prefetch/PrefetchAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::minstd_rand pieces(data[0]);
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    CPrefetchAnswer answer;
    for (size_t at = 0; at < bytes.size();) {
        size_t length = 1 + pieces() % 64;
        if (!answer.Feed(bytes.substr(at, length))) break;
        at += length;
    }
    answer.OnClose();
    if (answer.BodyBytes() > static_cast<int64_t>(bytes.size())) abort();
    if (answer.Complete() && answer.ContentLength() >= 0 && answer.BodyBytes() < answer.ContentLength())
        abort();
    std::string target = AbsoluteLocation(answer.Location(), "http://site.test/a/b.html");
    if (!target.empty() && strncasecmp(target.c_str(), "http://", 7) != 0) abort();
    return 0;
}
