// Which account owns the far end of a TCP connection on this computer: the kernel's socket table
// (/proc/net/tcp) lists every IPv4 socket with its owner's uid.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace socketowner {

// The uid of the socket whose local end is `local` and whose far end is `remote`, in a table of
// /proc/net/tcp's format; none when no line matches or the table is malformed.
std::optional<uint32_t> FindOwner(std::string_view table, const sockaddr_in& local,
                                  const sockaddr_in& remote);

// The owner of the far end of the connected socket `fd`, when that end is on this computer.
std::optional<uint32_t> PeerOwner(int fd);

}  // namespace socketowner
