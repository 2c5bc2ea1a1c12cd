/*
 * Takes command lines apart and puts address texts together, with functions that keep no state.
 * The login lines are cut from the right, so that further separators inside a name or password
 * stay in the command meant for the server. The address functions read six numbers, from which
 * AddressOf and PortOf take their parts; FormatHostPort goes the other way.
 */
#include "engine/ftpwire/FtpCommands.h"

#include <charconv>

#include "platform/Format.h"

namespace ftp {

namespace {

// USER and PASS are four letters and a blank: the separator is looked for behind them.
constexpr size_t kArgumentStart = 5;

// With a blank as separator, "USER joe" has its last blank at 4, before the argument, and so is
// not cut.
size_t LastSeparator(const std::string& text, char separator) {
    size_t at = text.rfind(separator);
    return at != std::string::npos && at >= kArgumentStart ? at : std::string::npos;
}

}  // namespace

bool StartsWithWord(std::string_view line, std::string_view word) {
    return line.size() >= word.size() && EqualsNoCase(line.substr(0, word.size()), word);
}

void SplitHostPort(std::string_view text, std::string& host, int& port) {
    size_t split = text.rfind(':');
    if (split == std::string_view::npos) split = text.rfind(' ');
    if (split == std::string_view::npos) {
        host = std::string(text);
        return;
    }
    host = std::string(text.substr(0, split));
    std::string_view digits = text.substr(split + 1);
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole text: "host:2121" gives 2121, while "host:21x", "host:0"
    // and "host:70000" give 21.
    port = error == std::errc() && end == digits.data() + digits.size() && value > 0 && value <= 65535
               ? value
               : kDefaultPort;
}

LoginParts SplitUserLine(std::string_view line, char separator) {
    LoginParts parts;
    std::string text(line);
    size_t at = LastSeparator(text, separator);
    if (at != std::string::npos) {
        parts.separated = true;
        parts.host = text.substr(at + 1);
        text.resize(at);
        // With '@', "USER joe@px@host:2121" first loses "host:2121", then "px", which leaves "USER
        // joe". With one separator there is no second cut and the secret stays unset.
        if (size_t again = LastSeparator(text, separator); again != std::string::npos) {
            parts.secret = text.substr(again + 1);
            text.resize(again);
        }
    }
    parts.command = std::move(text);
    return parts;
}

LoginParts SplitPassLine(std::string_view line, char separator) {
    LoginParts parts;
    std::string text(line);
    if (size_t at = LastSeparator(text, separator); at != std::string::npos) {
        parts.separated = true;
        parts.secret = text.substr(at + 1);
        text.resize(at);
    }
    parts.command = std::move(text);
    return parts;
}

std::string ArgumentOf(std::string_view line) {
    size_t blank = line.find(' ');
    return blank == std::string_view::npos ? std::string() : std::string(line.substr(blank + 1));
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    HostPort numbers{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
        // Blanks may stand before a number but not before a comma: "10, 0" is read, "10 ,0" is
        // refused.
        while (at != end && *at == ' ')
            ++at;
        auto [next, error] = std::from_chars(at, end, numbers[i]);
        // The check below 0 is needed because from_chars accepts a minus sign.
        if (error != std::errc() || numbers[i] < 0 || numbers[i] > 255) return std::nullopt;
        at = next;
    }
    return numbers;
}

std::optional<HostPort> ParsePortCommand(std::string_view line) {
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return ParseHostPort(line.substr(blank + 1));
}

std::string AddressOf(const HostPort& numbers) {
    return Format("%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
}

int PortOf(const HostPort& numbers) {
    // High byte first: 8 and 73 give 8 * 256 + 73 = 2121.
    return numbers[4] * 256 + numbers[5];
}

std::string FormatHostPort(const std::string& dotted, unsigned port) {
    std::string commas = dotted;
    for (char& c : commas)
        if (c == '.') c = ',';
    return Format("%s,%u,%u", commas.c_str(), (port >> 8) & 0xFF, port & 0xFF);
}

}  // namespace ftp
