// Feeds arbitrary bytes to what the POP3 proxy reads before it relays: the client's lines, split
// where the input says, and the USER line's server; and the server's greeting filter. Whatever
// the bytes, no line passes the limit, the USER line sent on holds no line end but its last, and
// the filter passes only a tail of what it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/mail/Pop3GreetingFilter.h"
#include "engine/mail/Pop3UserLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the separator, the second how the reads are cut.
    std::string separator(1, static_cast<char>(data[0]));
    size_t piece = data[1] % 16 + 1;
    std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    pop3::CLineGatherer lines;
    for (size_t at = 0; at < input.size(); at += piece) {
        std::string_view read = input.substr(at, piece);
        while (!read.empty()) {
            size_t used = 0;
            auto result = lines.Feed(read, used);
            if (used == 0 || used > read.size()) __builtin_trap();
            read.remove_prefix(used);
            if (result == pop3::CLineGatherer::Result::tooLong) break;
            if (result != pop3::CLineGatherer::Result::line) continue;
            const std::string& line = lines.Line();
            if (line.size() > pop3::kMaxLine || line.find('\n') != std::string::npos) __builtin_trap();
            if (!pop3::IsUserCommand(line)) continue;
            pop3::UserTarget target = pop3::SplitUserLine(line, separator, data[1] & 1, "default", 0);
            std::string_view sent = target.userLine;
            if (!sent.ends_with("\r\n") ||
                sent.substr(0, sent.size() - 2).find_first_of("\r\n") != std::string::npos)
                __builtin_trap();
            if (target.port <= 0 || target.port > 65535) __builtin_trap();
        }
    }

    pop3::CGreetingFilter filter;
    for (size_t at = 0; at < input.size(); at += piece) {
        std::string_view read = input.substr(at, piece);
        std::string_view passed = filter.Pass(read);
        if (passed.size() > read.size() ||
            (!passed.empty() && passed.data() + passed.size() != read.data() + read.size()))
            __builtin_trap();
    }
    return 0;
}
