// The proxy text the set-up keeps the desktop's proxy in: "host:port" for one proxy for every
// protocol, else "http=host:port;https=host:port;ftp=host:port;socks=host:port" (parts left out when
// not set; a leading unmarked part is one proxy for all, the marked ones after it kept beside it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace proxy_text {

struct HostPort {
    std::string host;
    int port = 0;
};

// The part after `marker` (to the end), or, without the marker and with `useWhole`, the whole text;
// the host before the first ":" and the port the decimal number after it (ending at the first
// non-digit). nullopt when nothing is taken.
std::optional<HostPort> TakePart(std::string_view text, std::string_view marker, bool useWhole);
// Removes the part from `marker` up to and including the next ";" (trimming the text), then, with a
// host, appends ";" when the text is not empty and marker + host + ":" + port.
void SetProxyPart(std::string& text, std::string_view marker, const std::string& host, int port);
// The leading unmarked part of a text ("host:port" before any ";"), if there is one.
std::optional<HostPort> UnmarkedPart(std::string_view text);
// Whether `host` is a name or dotted address that can stand in a URL, a shell-free command line and
// a line of text as it is: letters, digits, ".", "-" and "_", at most 253 of them.
bool IsPlainHost(std::string_view host);

}  // namespace proxy_text
