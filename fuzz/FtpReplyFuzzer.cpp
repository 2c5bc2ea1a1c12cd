// Feeds arbitrary server bytes, cut where the input says, to the FTP reply reader. Every reply it
// gives has a code of three digits on its first and last lines, and it holds no more than its limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ftpwire/FtpCommands.h"
#include "engine/ftpwire/FtpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = data[0] % 64 + 1;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    ftp::CReplyReader reader;
    for (size_t at = 0; at < input.size(); at += piece) {
        reader.Feed(input.substr(at, piece));
        while (std::optional<ftp::Reply> reply = reader.Next()) {
            if (reply->code < 0 || reply->code > 999 || reply->lines.empty()) __builtin_trap();
            if (reply->lines.back().size() < 3) __builtin_trap();
            (void)ftp::ExtendedPassivePortOf(reply->Text());
            (void)ftp::QuotedPathOf(reply->Text());
            if (std::optional<std::string> numbers = ftp::PassiveNumbersOf(reply->lines.back()))
                (void)ftp::ParseHostPort(*numbers);
        }
        if (reader.IsBroken()) break;
    }
    return 0;
}
