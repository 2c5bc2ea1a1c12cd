// The rules of the pages a proxy service's class adds to its settings dialog: which pages, the
// ranges of their ports, which fields are usable as functions of the others, and what OK refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/FieldChecks.h"

class CProxy;

namespace proxy_pages {

inline constexpr const char* kServerEmpty =
    "Server name cannot be empty.  Please enter a server name.";  // 275
inline constexpr const char* kDelimiterEmpty =
    "The Delimiter cannot be empty.  Please\nenter a character to be used to separate\nthe POP3 user ID "
    "from the server name.";  // 281
inline constexpr const char* kClearCredentials =
    "The User ID and Password cannot be used when\nforwarding non-proxy requests.\n\nDo you want to clear "
    "the User ID and/or Password?";                               // 303
inline constexpr const char* kApplyFilterTo = "Apply Filter To";  // 326
inline constexpr const char* kFilter = "Filter";                  // 328
// The class library's message for a text over its limit.
std::string TooLongText(size_t limit);

// Ports as a socket takes them; a UDP mapping may name port 0. The cascaded proxy's HTTP and FTP
// ports keep their narrower range.
inline constexpr int32_t kFirstPort = 1;
inline constexpr int32_t kFirstUdpPort = 0;
inline constexpr int32_t kLastPort = 65535;
inline constexpr int32_t kLastCascadePort = 32000;
inline constexpr size_t kPop3DelimiterLength = 1;

enum class Page {
    kSocksLogin,
    kFtp,
    kWww,
    kWwwContent,
    kWwwCascade,
    kPop3,
    kTelnet,
    kTcpMapping,
    kTcpRangeMapping,
    kDns,
    kUdpMapping,
    kUdpRangeMapping,
    kDhcpScope,
    kDhcpOptions,
};

struct ServicePage {
    Page page;
    int32_t templateId;
    const char* caption;
    bool belowFirst;  // goes below the class's first page
};

// The pages of the first class the service is an instance of, most derived first (an FTP service
// is a TCP mapping too, a DNS service a UDP mapping); none for RTSP.
std::vector<ServicePage> ServicePagesOf(const CProxy& proxy);

// The range of the destination port a page edits (FTP, POP3, the mappings).
struct PortRange {
    int32_t min, max;
};
PortRange DestinationPorts(Page page);

// FTP: a fixed user and password, each user's own login, and forwarding exclude one another.
struct FtpFields {
    bool forward = false;
    std::string server;
    std::string userId;
    std::string password;
    bool acceptUsers = false;
};
struct FtpEnables {
    bool server;       // server and port
    bool credentials;  // user ID and password
    bool acceptUsers;
};
FtpEnables FtpEnableRule(const FtpFields& fields);
// Forwarding just switched on while a user ID or password is set asks to clear them (303).
bool AsksToClearCredentials(const FtpFields& fields);
// Yes clears them; No switches forwarding off again.
void AnswerClearCredentials(FtpFields& fields, bool yes);

// FTP and POP3 forwarding, asked in this order: a server when forwarding (275), always a delimiter
// (281).
std::optional<CRefusal> ForwardServerRefusal(bool forward, const std::string& server);
std::optional<CRefusal> DelimiterRefusal(const std::string& delimiter);
// The POP3 delimiter's length (the class library's text limit).
std::optional<CRefusal> Pop3DelimiterRefusal(const std::string& delimiter);
// Mappings and DNS: a server (275).
std::optional<CRefusal> ServerRefusal(const std::string& server);

struct SocksEnables {
    bool userId;
    bool password;
};
SocksEnables SocksEnableRule(bool socks4UserId, bool socks5Password);

struct CascadeEnables {
    bool http;    // HTTP host and port, and "the same for all"
    bool others;  // secure and FTP hosts and ports
};
CascadeEnables CascadeEnableRule(bool cascade, bool sameForAll);

}  // namespace proxy_pages
