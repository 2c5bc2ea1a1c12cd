// Feeds arbitrary server replies, cut where the input says, to the FTP proxy's reply filter with
// the greeting merged, a PASV pending and the answers after a login hidden. Whatever the bytes, the filter
// holds back no more than one greeting or one line, gives each 227 it rewrites numbers within 0 to 255, and
// passes on every byte it was given once the stream ends in a line end (the answer to a PASV aside).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ftpwire/FtpReplyFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = data[0] % 32 + 1;
    bool merge = data[0] & 0x40, passive = data[0] & 0x80, protect = data[0] & 0x20;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    input += "\r\n";

    ftp::CReplyFilter filter;
    if (merge) filter.MergeGreeting();
    if (passive) filter.ExpectPassive();
    // After a login, two replies are hidden, as the engine's own PBSZ and PROT answers are.
    int hidden = 0;
    if (protect)
        filter.WatchLogin([&filter, &hidden] {
            filter.HideReplies(2, [&hidden](const std::string& line) {
                if (line.size() < 4 || line[3] != ' ') __builtin_trap();
                ++hidden;
            });
        });
    size_t rewritten = 0;
    auto onPassive = [&rewritten](const ftp::HostPort& server) {
        for (int n : server)
            if (n < 0 || n > 255) __builtin_trap();
        ++rewritten;
        return std::string("227 Entering Passive Mode (1,2,3,4,5,6)\r\n");
    };
    size_t given = 0, passed = 0;
    for (size_t at = 0; at < input.size(); at += piece) {
        std::string_view read = std::string_view(input).substr(at, piece);
        given += read.size();
        passed += filter.Pass(read, onPassive).size();
        // Merging keeps the length of every line; only the answer to a PASV is rewritten.
        if (!passive &&
            (passed > given || given - passed > ftp::CReplyFilter::kMaxGreeting + ftp::kMaxLine + piece))
            __builtin_trap();
    }
    // Once the greeting has gone, a stream that ends in a line end has gone on whole.
    if (!passive && !protect && !filter.IsMerging() && passed != given) __builtin_trap();
    return 0;
}
