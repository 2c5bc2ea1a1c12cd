/*
 * Cuts the client's bytes into command lines and splits a USER line into the name to send on and
 * the server to connect to. Feed is called until it reports a line, the two Is functions sort that
 * line, and SplitUserLine takes a USER line apart.
 */
#include "engine/mail/Pop3UserLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pop3 {

namespace {

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        // tolower is undefined for negative values, which a plain char above 127 can have.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// 0, junk or nothing after the ':' gives the POP3 port.
int PortOf(std::string_view text) {
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Only the leading digits count: "995x" gives 995, while "x995" and "70000" give 110.
    if (error != std::errc() || port <= 0 || port > 65535) return kDefaultPort;
    return port;
}

}  // namespace

CLineGatherer::Result CLineGatherer::Feed(std::string_view data, size_t& used) {
    // A finished line stays readable through Line() until the next call, which starts afresh.
    if (m_complete) Clear();
    size_t end = data.find('\n');
    used = end == std::string_view::npos ? data.size() : end + 1;
    std::string_view part = data.substr(0, end == std::string_view::npos ? data.size() : end);
    // The extra byte leaves room for a CR: 1024 characters and a CR make 1025, which drops to 1024
    // when the CR is removed below. A line of 1025 characters without one is refused after that.
    if (m_line.size() + part.size() > kMaxLine + 1) return Result::tooLong;
    m_line.append(part);
    if (end == std::string_view::npos) return m_line.size() > kMaxLine ? Result::tooLong : Result::needMore;
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    if (m_line.size() > kMaxLine) return Result::tooLong;
    m_complete = true;
    return Result::line;
}

bool IsUserCommand(std::string_view line) {
    return StartsNoCase(line, "user ");
}

bool IsQuitCommand(std::string_view line) {
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    return line.size() == 4 && StartsNoCase(line, "quit");
}

UserTarget SplitUserLine(std::string_view line, std::string_view separator, bool useDefault,
                         const std::string& defaultHost, int defaultPort) {
    UserTarget target;
    if (useDefault) {
        target.host = defaultHost;
        target.port = defaultPort > 0 && defaultPort <= 65535 ? defaultPort : kDefaultPort;
    }
    std::string text;
    // Line ends are stripped so that userLine carries just the one appended below.
    std::copy_if(line.begin(), line.end(), std::back_inserter(text),
                 [](char c) { return c != '\r' && c != '\n'; });
    // Searching from the end lets the name contain the separator: with '#', "USER a#b#host:995"
    // gives the name "a#b", the host "host" and port 995.
    size_t split = separator.empty() ? std::string::npos : text.rfind(separator.front());
    // The separator inside "USER " itself names no server.
    if (split != std::string::npos && split >= 5) {
        std::string server = text.substr(split + 1);
        text.resize(split);
        size_t colon = server.rfind(':');
        // A server named without a port gets 110, not the default server's port.
        target.port = kDefaultPort;
        if (colon != std::string::npos) {
            target.port = PortOf(std::string_view(server).substr(colon + 1));
            server.resize(colon);
        }
        target.host = server;
    }
    target.userLine = text + "\r\n";
    return target;
}

}  // namespace pop3
