/*
 * Maps each kind of proxy service to its own settings pages and holds the rules those pages apply
 * to their fields. The functions keep no state: they take field values and return which controls
 * are enabled, or a refusal with its message, or nothing when the input is acceptable. The FTP
 * functions form a sequence in which AsksToClearCredentials decides whether a question is due and
 * AnswerClearCredentials applies the reply.
 */
#include "admin/core/ProxyPageRules.h"

#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"

namespace proxy_pages {

namespace {

template <class Class>
bool Is(const CProxy& proxy) {
    // Also true for classes derived from Class, which is why the order of the tests in
    // ServicePagesOf matters.
    return dynamic_cast<const Class*>(&proxy) != nullptr;
}

}  // namespace

std::vector<ServicePage> ServicePagesOf(const CProxy& proxy) {
    // Derived classes before their bases.
    if (Is<CSocksProxy>(proxy)) return {{Page::kSocksLogin, 285, "SOCKS Login", false}};
    if (Is<CFTPProxy>(proxy)) return {{Page::kFtp, 290, "FTP Settings", false}};
    // The page that the others sit below must come first, because PagesOf takes the first service
    // page as their parent.
    if (Is<CWWWProxy>(proxy))
        return {{Page::kWww, 312, "WWW", false},
                {Page::kWwwContent, 313, "Content Filtering", true},
                {Page::kWwwCascade, 170, "Cascaded Proxy", true}};
    if (Is<CPOP3Proxy>(proxy)) return {{Page::kPop3, 289, "POP3 Settings", false}};
    if (Is<CTelnetProxy>(proxy)) return {{Page::kTelnet, 288, "Telnet Settings", false}};
    if (Is<CTCPMapProxy>(proxy)) return {{Page::kTcpMapping, 287, "TCP Mapping", false}};
    if (Is<CTCPRangeMapProxy>(proxy)) return {{Page::kTcpRangeMapping, 310, "Mapping", false}};
    if (Is<CDNSProxy>(proxy)) return {{Page::kDns, 293, "DNS Mapping", false}};
    if (Is<CUDPMapProxy>(proxy)) return {{Page::kUdpMapping, 292, "UDP Mapping", false}};
    if (Is<CUDPRangeMapProxy>(proxy)) return {{Page::kUdpRangeMapping, 311, "Mapping", false}};
    if (Is<CDHCPProxy>(proxy))
        return {{Page::kDhcpScope, 306, "DHCP Scope", false}, {Page::kDhcpOptions, 309, "Advanced", true}};
    // A service of no listed class simply has no pages of its own.
    return {};
}

PortRange DestinationPorts(Page page) {
    // Only the lower bound differs between UDP and the rest; the upper one is shared.
    bool udp = page == Page::kUdpMapping || page == Page::kUdpRangeMapping;
    return {udp ? kFirstUdpPort : kFirstPort, kLastPort};
}

FtpEnables FtpEnableRule(const FtpFields& fields) {
    bool ownLogin = !fields.forward && !fields.acceptUsers;
    bool noCredentials = fields.userId.empty() && fields.password.empty();
    // Forwarding switches off the second and third flags. The third also needs both credentials
    // empty, so typing either a user id or a password turns it off.
    return {fields.forward, ownLogin, !fields.forward && noCredentials};
}

bool AsksToClearCredentials(const FtpFields& fields) {
    // One filled credential is enough to ask.
    return fields.forward && (!fields.userId.empty() || !fields.password.empty());
}

// Either answer settles the conflict: yes empties both credentials, no takes forwarding back.
// AsksToClearCredentials is false afterwards, so the question does not repeat.
void AnswerClearCredentials(FtpFields& fields, bool yes) {
    if (yes) {
        fields.userId.clear();
        fields.password.clear();
    } else {
        fields.forward = false;
    }
}

std::optional<CRefusal> ForwardServerRefusal(bool forward, const std::string& server) {
    // An empty server matters only while forwarding is on.
    if (forward && server.empty()) return CRefusal{kServerEmpty};
    return std::nullopt;
}

std::optional<CRefusal> DelimiterRefusal(const std::string& delimiter) {
    if (delimiter.empty()) return CRefusal{kDelimiterEmpty};
    return std::nullopt;
}

std::optional<CRefusal> Pop3DelimiterRefusal(const std::string& delimiter) {
    // Characters, not bytes: continuation bytes of UTF-8 do not count.
    size_t length = 0;
    // Continuation bytes have 10 as their top two bits, which the mask isolates. An "é" in UTF-8
    // is C3 A9: the first byte counts, the second does not, giving length 1.
    for (unsigned char c : delimiter)
        length += (c & 0xC0) != 0x80;
    // An empty delimiter passes here, as this checks only the upper limit.
    if (length <= kPop3DelimiterLength) return std::nullopt;
    return CRefusal{TooLongText(kPop3DelimiterLength)};
}

std::string TooLongText(size_t limit) {
    return "Please enter no more than " + std::to_string(limit) + " characters.";
}

std::optional<CRefusal> ServerRefusal(const std::string& server) {
    if (server.empty()) return CRefusal{kServerEmpty};
    return std::nullopt;
}

SocksEnables SocksEnableRule(bool socks4UserId, bool socks5Password) {
    // The SOCKS5 password choice turns on both flags, the SOCKS4 user id only the first.
    return {socks4UserId || socks5Password, socks5Password};
}

CascadeEnables CascadeEnableRule(bool cascade, bool sameForAll) {
    // The second flag needs cascading on as well, so leftover settings have no effect while it is
    // off.
    return {cascade, cascade && !sameForAll};
}

}  // namespace proxy_pages
