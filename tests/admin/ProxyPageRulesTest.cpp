/*
 * Runs the rules behind the service settings pages as plain functions on values, with no dialog
 * open: which pages a class gets, which fields are enabled, and which input is refused or needs a
 * question. Each test is a table of cases put through a loop. Refusals come back as an optional,
 * which a helper turns into a string, with an empty string for accepted input. Two rules work as a
 * pair: AsksToClearCredentials says whether a question is due, and only then does
 * AnswerClearCredentials change the fields.
 */
#include "admin/core/ProxyPageRules.h"

#include <gtest/gtest.h>

#include <memory>

#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/RtspProxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"

using namespace proxy_pages;

namespace {

// Flattens the page plan into one string, so a whole plan is compared at once. A page below the
// first gets two spaces before its number, which with the separator makes three, as in "312 WWW,
// 313 Content Filtering". No pages give an empty string.
std::string Pages(const CProxy& proxy) {
    std::string text;
    for (const ServicePage& planned : ServicePagesOf(proxy))
        text += std::string(text.empty() ? "" : ", ") + (planned.belowFirst ? "  " : "") +
                std::to_string(planned.templateId) + " " + planned.caption;
    return text;
}

// The pointer leads into the refusal's own string, so it is good only while that optional lives. A
// temporary passed inside a comparison lasts long enough; a pointer kept from one would dangle.
const char* Text(const std::optional<CRefusal>& refusal) {
    return refusal ? refusal->text.c_str() : "";
}

}  // namespace

// The derived FTP and POP3 services are TCP mappings, DNS a UDP mapping: each gets its own page only.
TEST(ProxyPageRules, PagesFollowTheMostDerivedClass) {
    struct Case {
        std::unique_ptr<CProxy> proxy;
        const char* pages;
    };
    Case cases[] = {
        {std::make_unique<CSocksProxy>(), "285 SOCKS Login"},
        {std::make_unique<CFTPProxy>(), "290 FTP Settings"},
        {std::make_unique<CWWWProxy>(), "312 WWW,   313 Content Filtering,   170 Cascaded Proxy"},
        {std::make_unique<CPOP3Proxy>(), "289 POP3 Settings"},
        {std::make_unique<CTelnetProxy>(), "288 Telnet Settings"},
        {std::make_unique<CTCPMapProxy>(), "287 TCP Mapping"},
        {std::make_unique<CTCPRangeMapProxy>(), "310 Mapping"},
        {std::make_unique<CDNSProxy>(), "293 DNS Mapping"},
        {std::make_unique<CUDPMapProxy>(), "292 UDP Mapping"},
        {std::make_unique<CUDPRangeMapProxy>(), "311 Mapping"},
        {std::make_unique<CRtspProxy>(), ""},
        {std::make_unique<CDHCPProxy>(), "306 DHCP Scope,   309 Advanced"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pages(*c.proxy), c.pages) << c.proxy->GetRuntimeClass()->m_lpszClassName;
}

// Forwarding, a fixed login and each user's own login exclude one another.
TEST(ProxyPageRules, FtpEnableRule) {
    // With nothing set, both the fixed login and the users' own login are open. A user ID or a
    // password alone is enough to close the users' login. Forwarding comes first: in the last case
    // it is on together with acceptUsers, and only the server field stays open.
    struct Case {
        FtpFields fields;
        bool server, credentials, acceptUsers;
    } cases[] = {
        {{false, "", "", "", false}, false, true, true},
        {{true, "", "", "", false}, true, false, false},
        {{false, "", "ann", "", false}, false, true, false},
        {{false, "", "", "pw", false}, false, true, false},
        {{false, "", "", "", true}, false, false, true},
        {{true, "host", "", "", true}, true, false, false},
    };
    for (const Case& c : cases) {
        FtpEnables enables = FtpEnableRule(c.fields);
        EXPECT_EQ(enables.server, c.server) << c.fields.forward << c.fields.userId << c.fields.acceptUsers;
        EXPECT_EQ(enables.credentials, c.credentials) << c.fields.forward << c.fields.userId;
        EXPECT_EQ(enables.acceptUsers, c.acceptUsers) << c.fields.forward << c.fields.userId;
    }
}

// Switching forwarding on over a set user ID or password asks 303: Yes clears both, No keeps them
// and forwarding goes off again.
TEST(ProxyPageRules, ForwardingOverCredentialsAsks303) {
    // A password without a user ID also counts as a set login, and so does the reverse. In the
    // last two cases nothing is asked, once because no login is set and once because forwarding is
    // off; their yes value goes unused.
    struct Case {
        FtpFields fields;
        bool asks;
        bool yes;
        FtpFields after;
    } cases[] = {
        {{true, "", "ann", "pw", false}, true, true, {true, "", "", "", false}},
        {{true, "", "ann", "pw", false}, true, false, {false, "", "ann", "pw", false}},
        {{true, "", "", "pw", false}, true, false, {false, "", "", "pw", false}},
        {{true, "", "ann", "", false}, true, true, {true, "", "", "", false}},
        {{true, "h", "", "", false}, false, true, {true, "h", "", "", false}},
        {{false, "", "ann", "pw", false}, false, true, {false, "", "ann", "pw", false}},
    };
    // The cases are taken by plain reference because the answer changes the fields in place.
    for (Case& c : cases) {
        EXPECT_EQ(AsksToClearCredentials(c.fields), c.asks) << c.fields.userId << c.fields.password;
        // Called only after a question; otherwise the fields must already equal the expected
        // state.
        if (c.asks) AnswerClearCredentials(c.fields, c.yes);
        EXPECT_EQ(c.fields.forward, c.after.forward) << c.yes;
        EXPECT_EQ(c.fields.userId, c.after.userId) << c.yes;
        EXPECT_EQ(c.fields.password, c.after.password) << c.yes;
    }
}

// 275 and 281, as the FTP and POP3 pages ask them; the server first.
TEST(ProxyPageRules, ForwardingNeedsServerAndDelimiter) {
    // The second case has neither server nor delimiter and must name the server, the first to be
    // checked. Without forwarding an empty server passes, but an empty delimiter is still refused.
    struct Case {
        bool forward;
        const char* server;
        const char* delimiter;
        const char* refusal;
    } cases[] = {
        {true, "", "@", kServerEmpty},    {true, "", "", kServerEmpty}, {true, "mail", "", kDelimiterEmpty},
        {false, "", "", kDelimiterEmpty}, {false, "", "#", ""},         {true, "mail", "#", ""},
    };
    for (const Case& c : cases) {
        std::optional<CRefusal> refusal = ForwardServerRefusal(c.forward, c.server);
        // Asked only if the server passed, so the first refusal is the one reported.
        if (!refusal) refusal = DelimiterRefusal(c.delimiter);
        EXPECT_STREQ(Text(refusal), c.refusal) << c.forward << c.server << "|" << c.delimiter;
    }
    // This rule takes no forwarding flag, so an empty server is refused outright.
    EXPECT_STREQ(Text(ServerRefusal("")), kServerEmpty);
    EXPECT_STREQ(Text(ServerRefusal("10.0.0.1")), "");
}

// POP3's delimiter is one character; FTP's is not limited (its page asks nothing of the length).
TEST(ProxyPageRules, Pop3DelimiterIsOneCharacter) {
    // An empty delimiter passes here, since that is DelimiterRefusal's business. Length counts
    // characters and not bytes: the last case is three bytes but two characters and is refused,
    // while two bytes forming one character pass.
    struct Case {
        const char* delimiter;
        const char* refusal;
    } cases[] = {
        {"", ""},
        {"#", ""},
        {"\xc3\xa9", ""},  // one character in two bytes
        {"##", "Please enter no more than 1 characters."},
        {"#\xc3\xa9", "Please enter no more than 1 characters."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Text(Pop3DelimiterRefusal(c.delimiter)), c.refusal) << c.delimiter;
}

TEST(ProxyPageRules, SocksEnableRule) {
    // SOCKS4 alone opens the user ID but not the password; SOCKS5 opens both, with or without
    // SOCKS4.
    struct Case {
        bool socks4, socks5, userId, password;
    } cases[] = {
        {false, false, false, false},
        {true, false, true, false},
        {false, true, true, true},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        SocksEnables enables = SocksEnableRule(c.socks4, c.socks5);
        EXPECT_EQ(enables.userId, c.userId) << c.socks4 << c.socks5;
        EXPECT_EQ(enables.password, c.password) << c.socks4 << c.socks5;
    }
}

// The secure and FTP rows only when they are not the HTTP row's.
TEST(ProxyPageRules, CascadeEnableRule) {
    // The "same" flag matters only while cascading is on; with it off, all rows are closed either
    // way.
    struct Case {
        bool cascade, same, http, others;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        CascadeEnables enables = CascadeEnableRule(c.cascade, c.same);
        EXPECT_EQ(enables.http, c.http) << c.cascade << c.same;
        EXPECT_EQ(enables.others, c.others) << c.cascade << c.same;
    }
}

// A UDP mapping may name port 0; 65536 is no port for any of them.
TEST(ProxyPageRules, DestinationPorts) {
    struct Case {
        Page page;
        int32_t min, max;
    } cases[] = {
        {Page::kFtp, 1, 65535},        {Page::kPop3, 1, 65535},
        {Page::kTcpMapping, 1, 65535}, {Page::kTcpRangeMapping, 1, 65535},
        {Page::kUdpMapping, 0, 65535}, {Page::kUdpRangeMapping, 0, 65535},
    };
    for (const Case& c : cases) {
        // The range depends on the page alone, and its maximum of 65535 is itself a valid port.
        PortRange range = DestinationPorts(c.page);
        EXPECT_EQ(range.min, c.min) << static_cast<int>(c.page);
        EXPECT_EQ(range.max, c.max) << static_cast<int>(c.page);
    }
}
