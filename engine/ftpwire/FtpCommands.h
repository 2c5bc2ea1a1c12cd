// What the FTP proxy reads of the client's command lines: the login texts that name the server
// and the proxy's own credentials, and the address of a PORT command.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

inline constexpr int kDefaultPort = 21;
// A command line longer than this is refused rather than gathered without bound.
inline constexpr size_t kMaxLine = 4096;

// Four address bytes and two port bytes, as PORT and the answer to PASV carry them.
using HostPort = std::array<int, 6>;

// The line starts with `word` (any case).
bool StartsWithWord(std::string_view line, std::string_view word);

// "host", "host:port" or "host port": the last ':' (else the last blank) splits off a decimal port;
// 0 (or a port that is not one) gives 21; without either the port stays as it was.
void SplitHostPort(std::string_view text, std::string& host, int& port);

// A USER or PASS line cut at the separator.
struct LoginParts {
    bool separated = false;             // the separator occurs in the argument
    std::string command;                // what is left for the server ("USER name", "PASS secret")
    std::string host;                   // USER: the text behind the last separator
    std::optional<std::string> secret;  // USER: the proxy user name; PASS: the proxy password
};
// "USER name[SEP proxyuser]SEP host" (the host with its port still on it).
LoginParts SplitUserLine(std::string_view line, char separator);
// "PASS secret SEP proxypassword".
LoginParts SplitPassLine(std::string_view line, char separator);
// The text behind the first blank, empty when there is none.
std::string ArgumentOf(std::string_view line);

// Six comma-separated decimal numbers at the start of `text`, each 0 to 255; nothing otherwise.
std::optional<HostPort> ParseHostPort(std::string_view text);
// The numbers behind "PORT ".
std::optional<HostPort> ParsePortCommand(std::string_view line);
std::string AddressOf(const HostPort& numbers);
int PortOf(const HostPort& numbers);
// "a,b,c,d,high,low" for a dotted address and a port.
std::string FormatHostPort(const std::string& dotted, unsigned port);

}  // namespace ftp
