// An ftp:// URL as a browser asks a proxy for it: split into its parts first, each part then
// percent-decoded once, so that an escaped '@', ':' or '/' stays within its part.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ftp {

struct FtpUrl {
    std::string user;      // empty when the URL names none
    std::string password;  // empty when the URL names none
    bool hasUser = false;
    bool hasPassword = false;
    std::string host;     // as written: a name, a dotted address or a bracketed IPv6 one
    int port = 21;        // the URL's, 21 when it names none
    std::string path;     // decoded, starting with '/'
    std::string rawPath;  // as written, starting with '/'
    std::string site;     // the raw part between "ftp://" and the path

    // The path names a folder: it ends in '/' (or is empty).
    bool IsFolder() const { return path.back() == '/'; }
};

// "ftp://[user[:password]@]host[:port][/path]"; nothing for another scheme, no host, a port outside
// 1-65535, a host with characters no host has, or a decoded CR, LF or NUL in any part (they would
// end an FTP command or a header line early).
std::optional<FtpUrl> ParseFtpUrl(std::string_view url);

// Each '%' with two hex digits becomes its byte; any other '%' stays as it is.
std::string PercentDecode(std::string_view text);
// Every byte but letters, digits and "-._~/" as '%' and two hex digits: for an href.
std::string PercentEncodePath(std::string_view text);

}  // namespace ftp
