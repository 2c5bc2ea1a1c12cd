// Feeds arbitrary command lines to what the FTP proxy reads of its clients: the USER and PASS
// lines cut at the separator, the server's host and port, and PORT's address. Whatever the bytes,
// the parts together are never longer than the line, a port stays a port, and a PORT address that
// parses writes back as the same six numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ftpwire/FtpCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    char separator = static_cast<char>(data[0]);
    std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);

    for (const ftp::LoginParts& parts :
         {ftp::SplitUserLine(line, separator), ftp::SplitPassLine(line, separator)}) {
        size_t total = parts.command.size() + parts.host.size() + (parts.secret ? parts.secret->size() : 0);
        if (total > line.size()) __builtin_trap();
        if (!parts.separated && (parts.command != line || parts.secret)) __builtin_trap();
        if (!line.starts_with(parts.command)) __builtin_trap();
        std::string host;
        int port = ftp::kDefaultPort;
        ftp::SplitHostPort(parts.host, host, port);
        if (port <= 0 || port > 65535 || host.size() > parts.host.size()) __builtin_trap();
    }

    if (std::optional<ftp::HostPort> target = ftp::ParsePortCommand(line)) {
        for (int n : *target)
            if (n < 0 || n > 255) __builtin_trap();
        int port = ftp::PortOf(*target);
        std::string text = ftp::FormatHostPort(ftp::AddressOf(*target), static_cast<unsigned>(port));
        if (ftp::ParseHostPort(text) != target) __builtin_trap();
    }
    return 0;
}
