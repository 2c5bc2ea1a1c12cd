// The proxy settings dialog's rules without a display: the pages each service class gets, the page
// a dialog opens on, the General page's checks, and the IP-range checks and mirror rule.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "admin/core/IPRangeRules.h"
#include "admin/core/ProxyGeneralRules.h"
#include "admin/core/ProxyPagePlan.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/IPMask.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/RtspProxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "ui/core/Form.h"

namespace {

using Maker = std::function<std::unique_ptr<CProxy>()>;
// Returns a function that makes the service, not the service itself, so a case table can be copied
// freely and each call gives a fresh object. The pointer to the derived class becomes one to
// CProxy when the function is called.
template <class Class>
Maker Make() {
    return [] { return std::make_unique<Class>(); };
}

// Keeps the order of the plan, so a position in this list is also the page's index, which the
// start page test relies on.
std::vector<std::string> Captions(const CProxy& proxy) {
    std::vector<std::string> captions;
    for (const PlannedPage& page : PagesOf(proxy))
        captions.push_back(page.caption);
    return captions;
}

TEST(ProxyPages, EachClassGetsItsOwnPagesBetweenBindingAndUsers) {
    // The last four pages are the same for every class below, so the cases list only what comes
    // between "Binding" and these.
    const std::vector<std::string> kCommonTail = {"Users", "Groups", "IP Ranges", "Logging"};
    struct Case {
        const char* name;
        Maker make;
        std::vector<std::string> own;
    } cases[] = {
        {"SOCKS", Make<CSocksProxy>(), {"SOCKS Login"}},
        {"FTP", Make<CFTPProxy>(), {"FTP Settings"}},
        {"WWW", Make<CWWWProxy>(), {"WWW", "Content Filtering", "Cascaded Proxy"}},
        {"POP3", Make<CPOP3Proxy>(), {"POP3 Settings"}},
        {"Telnet", Make<CTelnetProxy>(), {"Telnet Settings"}},
        {"TCP mapping", Make<CTCPMapProxy>(), {"TCP Mapping"}},
        {"TCP range", Make<CTCPRangeMapProxy>(), {"Mapping"}},
        {"DNS", Make<CDNSProxy>(), {"DNS Mapping"}},
        {"UDP mapping", Make<CUDPMapProxy>(), {"UDP Mapping"}},
        {"UDP range", Make<CUDPRangeMapProxy>(), {"Mapping"}},
        {"DHCP", Make<CDHCPProxy>(), {"DHCP Scope", "Advanced"}},
        {"RTSP", Make<CRtspProxy>(), {}},
    };
    for (const Case& c : cases) {
        // Builds the full list from the fixed first two pages, the class's own and the common
        // tail. For WWW that makes 2 + 3 + 4 = 9 captions.
        std::vector<std::string> expected = {"General", "Binding"};
        expected.insert(expected.end(), c.own.begin(), c.own.end());
        expected.insert(expected.end(), kCommonTail.begin(), kCommonTail.end());
        EXPECT_EQ(Captions(*c.make()), expected) << c.name;
    }
    // RTSP has no page of its own, which leaves the two first and four last pages.
    EXPECT_EQ(Captions(CRtspProxy()).size(), 6u);
}

TEST(ProxyPages, WwwFilteringAndCascadeSitBelowWww) {
    std::vector<PlannedPage> pages = PagesOf(CWWWProxy());
    // The indexes below count on General being 0, Binding 1 and WWW 2, so the test stops here if
    // WWW is elsewhere. A parent is an index into the same list, and -1 marks a page at the top
    // level.
    ASSERT_EQ(pages[2].caption, "WWW");
    EXPECT_EQ(pages[2].parent, -1);
    EXPECT_EQ(pages[3].parent, 2);
    EXPECT_EQ(pages[4].parent, 2);
}

TEST(ProxyPages, TraitsFollowTheClass) {
    // A port that cannot be edited is also not checked on the General page: ChecksInOrder below
    // expects a DNS service to be accepted with "x" typed as its port.
    EXPECT_FALSE(ProxyTraits::Of(CDNSProxy()).portEditable);
    EXPECT_FALSE(ProxyTraits::Of(CDHCPProxy()).portEditable);
    EXPECT_TRUE(ProxyTraits::Of(CDHCPProxy()).dhcpLike);
    EXPECT_TRUE(ProxyTraits::Of(CTCPRangeMapProxy()).portRange);
    EXPECT_TRUE(ProxyTraits::Of(CUDPRangeMapProxy()).portRange);
    EXPECT_FALSE(ProxyTraits::Of(CTCPMapProxy()).portRange);
    EXPECT_TRUE(ProxyTraits::Of(CWWWProxy()).portEditable);
}

// Each dialog opens on the caption the last one closed on; without that caption, on the first page
// after General and Binding; with nothing remembered, on General.
TEST(ProxyPages, StartPageFollowsTheRememberedCaption) {
    // SOCKS has no "Content Filtering", so it opens on its own first page at index 2; for RTSP,
    // which has none, index 2 is "Users". The caption must match exactly: "content filtering" in
    // small letters is not found, and WWW opens on "WWW".
    struct Case {
        const char* remembered;
        Maker make;
        std::string opens;
    } cases[] = {
        {"", Make<CWWWProxy>(), "General"},
        {"Content Filtering", Make<CSocksProxy>(), "SOCKS Login"},
        {"Content Filtering", Make<CWWWProxy>(), "Content Filtering"},
        {"Content Filtering", Make<CRtspProxy>(), "Users"},
        {"Logging", Make<CDNSProxy>(), "Logging"},
        {"Mapping", Make<CUDPRangeMapProxy>(), "Mapping"},
        {"General", Make<CFTPProxy>(), "General"},
        {"content filtering", Make<CWWWProxy>(), "WWW"},
    };
    for (const Case& c : cases) {
        // The memory is shared by all dialogs and outlasts each case, so every case sets it anew,
        // the empty caption included.
        CProxyPageMemory::Remember(c.remembered);
        std::unique_ptr<CProxy> proxy = c.make();
        std::vector<std::string> captions = Captions(*proxy);
        int start = CProxyPageMemory::StartPage(captions, ProxyTraits::Of(*proxy).bindingPage);
        // Both bounds are asserted because the result is used as an index right after.
        ASSERT_GE(start, 0);
        ASSERT_LT(start, static_cast<int>(captions.size()));
        EXPECT_EQ(captions[static_cast<size_t>(start)], c.opens) << c.remembered;
    }
    // Clears what the last case left behind, so that it cannot reach later code, and checks that a
    // cleared memory opens on the first page.
    CProxyPageMemory::Forget();
    EXPECT_EQ(CProxyPageMemory::StartPage(Captions(CSocksProxy()), true), 0);
}

struct GeneralCase {
    const char* what;
    Maker make;
    // The time-out is stored in milliseconds but typed in seconds, so 60000 here matches "60" in
    // the input. These values are what the service had before the edit; some checks compare the
    // input with them.
    int32_t port, lastPort, timeOutMs;  // as stored
    GeneralInput input;
    // An accepted input carries no field and no text. A refusal names the field at fault, and kAsk
    // is a question about it instead of a refusal.
    GeneralVerdict::Kind kind;
    GeneralVerdict::Field field;
    std::string text;
};

// The port is checked before the name: with an empty name and port "0" the verdict is about the
// port. The last port counts only for range classes, so "x" there passes for a plain TCP mapping.
TEST(ProxyGeneralRules, ChecksInOrder) {
    using K = GeneralVerdict::Kind;
    using F = GeneralVerdict::Field;
    // The expected texts come from the same function as the form's own, so these cases pin the
    // bounds and not the wording. The last port's range starts at 0, the first port's at 1.
    const std::string ports = CForm::RangeText(1, 65535);
    const std::string lastPorts = CForm::RangeText(0, 65535);
    const std::string seconds = CForm::RangeText(5, 60000);
    const std::string wide = CProxyGeneralRules::kWideSpan;
    // For ranges the question comes once the last port is 50 or more above the first: 4000 to 4049
    // passes, 4000 to 4050 asks. It is asked only when the range becomes wide, so one stored as
    // 4000 to 4100 may grow to 4200 without it. A time-out below 5 seconds is refused when typed,
    // but a stored 3000 ms shown as "3" and left alone is accepted.
    GeneralCase cases[] = {
        {"good", Make<CTCPMapProxy>(), 8080, 0, 60000, {"m", "8081", "0", "60"}, K::kAccept, F::kNone, ""},
        {"port 70000",
         Make<CTCPMapProxy>(),
         8080,
         0,
         60000,
         {"m", "70000", "0", "60"},
         K::kRefuse,
         F::kPort,
         ports},
        {"port 65536",
         Make<CWWWProxy>(),
         8080,
         0,
         60000,
         {"m", "65536", "0", "60"},
         K::kRefuse,
         F::kPort,
         ports},
        {"port 65535",
         Make<CWWWProxy>(),
         8080,
         0,
         60000,
         {"m", "65535", "0", "60"},
         K::kAccept,
         F::kNone,
         ""},
        {"port 0", Make<CWWWProxy>(), 8080, 0, 60000, {"m", "0", "0", "60"}, K::kRefuse, F::kPort, ports},
        {"port text",
         Make<CWWWProxy>(),
         8080,
         0,
         60000,
         {"m", "80a", "0", "60"},
         K::kRefuse,
         F::kPort,
         ports},
        {"range before name",
         Make<CWWWProxy>(),
         8080,
         0,
         60000,
         {"", "0", "0", "60"},
         K::kRefuse,
         F::kPort,
         ports},
        {"empty name",
         Make<CWWWProxy>(),
         8080,
         0,
         60000,
         {"", "80", "0", "60"},
         K::kRefuse,
         F::kName,
         CProxyGeneralRules::kNameBlank},
        {"DNS port not checked",
         Make<CDNSProxy>(),
         53,
         0,
         60000,
         {"d", "x", "0", "60"},
         K::kAccept,
         F::kNone,
         ""},
        {"last port unused",
         Make<CTCPMapProxy>(),
         80,
         0,
         60000,
         {"m", "80", "x", "60"},
         K::kAccept,
         F::kNone,
         ""},
        {"last 65536",
         Make<CTCPRangeMapProxy>(),
         4000,
         4010,
         60000,
         {"r", "4000", "65536", "60"},
         K::kRefuse,
         F::kLastPort,
         lastPorts},
        {"last below",
         Make<CTCPRangeMapProxy>(),
         4000,
         4010,
         60000,
         {"r", "4000", "3999", "60"},
         K::kRefuse,
         F::kLastPort,
         "The last port cannot be lower than the first port.\nPlease enter a last port of at least 4000."},
        {"span grows wide",
         Make<CTCPRangeMapProxy>(),
         4000,
         4010,
         60000,
         {"r", "4000", "4100", "60"},
         K::kAsk,
         F::kLastPort,
         wide},
        {"span of 49",
         Make<CUDPRangeMapProxy>(),
         4000,
         4010,
         60000,
         {"r", "4000", "4049", "60"},
         K::kAccept,
         F::kNone,
         ""},
        {"span of 50",
         Make<CUDPRangeMapProxy>(),
         4000,
         4010,
         60000,
         {"r", "4000", "4050", "60"},
         K::kAsk,
         F::kLastPort,
         wide},
        {"already wide",
         Make<CTCPRangeMapProxy>(),
         4000,
         4100,
         60000,
         {"r", "4000", "4200", "60"},
         K::kAccept,
         F::kNone,
         ""},
        {"4 seconds typed",
         Make<CWWWProxy>(),
         80,
         0,
         60000,
         {"w", "80", "0", "4"},
         K::kRefuse,
         F::kTimeOut,
         seconds},
        {"60001 seconds",
         Make<CWWWProxy>(),
         80,
         0,
         60000,
         {"w", "80", "0", "60001"},
         K::kRefuse,
         F::kTimeOut,
         seconds},
        {"3 s stored, untouched",
         Make<CWWWProxy>(),
         80,
         0,
         3000,
         {"w", "80", "0", "3"},
         K::kAccept,
         F::kNone,
         ""},
    };
    for (const GeneralCase& c : cases) {
        std::unique_ptr<CProxy> proxy = c.make();
        // The stored values go in before the rules object is made, so it sees them whether it
        // reads them at once or during the check.
        proxy->m_port = c.port;
        proxy->m_lastPort = c.lastPort;
        proxy->m_idleTimeOut = c.timeOutMs;
        GeneralVerdict verdict = CProxyGeneralRules(*proxy).Check(c.input);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.field, c.field) << c.what;
        EXPECT_EQ(verdict.text, c.text) << c.what;
    }
}

// A time-out is shown in whole seconds, so writing back the shown number would lose the rest. The
// stored value is kept if the typed number equals the shown one: 5500 shows "5" and stays 5500,
// while "6" gives 6000. Likewise 1 ms shows "0" and stays 1. Blanks around the number do not count
// as an edit.
TEST(ProxyGeneralRules, TimeOutGoesBackAsItCameUnlessEdited) {
    struct Case {
        int32_t stored;
        const char* typed;
        int32_t written;
    } cases[] = {
        {5500, "5", 5500},          {3000, "3", 3000},      {5500, "6", 6000},
        {60000, "60000", 60000000}, {60000, " 60 ", 60000}, {1, "0", 1},
    };
    for (const Case& c : cases) {
        CWWWProxy proxy;
        proxy.m_idleTimeOut = c.stored;
        CProxyGeneralRules rules(proxy);
        // Values is called without Check, which is why "3" and "0", below the limit of 5 seconds,
        // can be used here.
        EXPECT_EQ(rules.Values({"w", "80", "0", c.typed}).timeOut, c.written) << c.stored << " " << c.typed;
    }
    CWWWProxy proxy;
    proxy.m_idleTimeOut = 5500;
    // The half second is cut off and not rounded up, so 5500 ms shows as "5".
    EXPECT_EQ(CProxyGeneralRules(proxy).ShownTimeOut(), "5");
}

TEST(IPRangeRules, BothEndsMustBeDottedAddresses) {
    struct Case {
        const char* lower;
        const char* upper;
        bool accepted;
    } cases[] = {
        {"192.168.0.1", "192.168.0.255", true},
        {"255.255.255.255", "255.255.255.255", true},
        {"0.0.0.0", "0.0.0.0", true},
        {"10.0.0.1", "10.0.0", false},
        {"10.0.0", "10.0.0.1", false},
        {"10.0.0.1.5", "10.0.0.1", false},
        {"010.0.0.1", "10.0.0.1", false},
        {"10.0.0.256", "10.0.0.1", false},
        {"", "10.0.0.1", false},
        {" 10.0.0.1", "10.0.0.1", false},
        {"10.0.0.9", "10.0.0.1", true},
        {"host.example", "10.0.0.1", false},
        {"4294967295", "10.0.0.1", false},
        {"10.0.0.1", "10.0.0.-1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ip_ranges::IsRange(c.lower, c.upper), c.accepted) << c.lower << " - " << c.upper;
}

TEST(IPRangeRules, LineIsLowerTabUpper) {
    // The tab separates the two ends, so code that splits such a line must split at it.
    EXPECT_EQ(ip_ranges::Line(CIPMask("10.0.0.1", "10.0.0.9")), "10.0.0.1\t10.0.0.9");
}

// Steps on the two fields: focusing the lower one, or typing there (the upper field as it is then).
TEST(IPRangeRules, UpperFollowsLowerWhileItWasEmptyOrEqual) {
    // One event on the pair of fields. For a focus step only the upper text is used; nothing is
    // compared afterwards.
    struct Step {
        enum { kFocus, kType } what;
        const char* lower;     // typed: the lower field after the keystroke
        const char* upper;     // the upper field before the step
        const char* expected;  // the upper field after it; null: unchanged
    };
    // In "fresh fields follow", the upper field is empty at focus, so typing "1" fills it with
    // "1"; it then equals the lower one, and "10" carries over too. In the second case the upper
    // field has become "20" by the next focus, so typing "101" leaves it alone.
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"fresh fields follow",
         {{Step::kFocus, "", "", nullptr}, {Step::kType, "1", "", "1"}, {Step::kType, "10", "1", "10"}}},
        {"an upper field of its own stays",
         {{Step::kFocus, "", "", nullptr},
          {Step::kType, "10", "", "10"},
          {Step::kFocus, "10", "20", nullptr},
          {Step::kType, "101", "20", nullptr}}},
        {"equal fields keep following",
         {{Step::kFocus, "", "1.2.3.4", nullptr},
          {Step::kType, "1.2.3.4", "1.2.3.4", nullptr},
          {Step::kType, "1.2.3.45", "1.2.3.4", "1.2.3.45"}}},
        {"a full upper field at focus stays",
         {{Step::kFocus, "", "9.9.9.9", nullptr}, {Step::kType, "1", "9.9.9.9", nullptr}}},
    };
    for (const Case& c : cases) {
        // Each case needs a new rule, because it remembers from one step to the next whether the
        // upper field follows.
        CMirrorRule rule;
        for (const Step& step : c.steps) {
            if (step.what == Step::kFocus) {
                // Must come before the keystrokes it belongs to, since the state of the upper
                // field at this moment decides whether they are mirrored.
                rule.OnLowerFocus(step.upper);
                continue;
            }
            std::optional<std::string> upper = rule.OnLowerChanged(step.lower, step.upper);
            if (step.expected)
                EXPECT_EQ(upper.value_or("(stays)"), step.expected) << c.what << " at " << step.lower;
            else
                EXPECT_FALSE(upper) << c.what << " at " << step.lower;
        }
    }
}

TEST(IPRangeRules, PrivateRangesNoteOnceAtThreeLines) {
    // Without Arm even the right count gives no note. The state is static, so this line holds only
    // if nothing earlier in the same process has left the note armed.
    EXPECT_FALSE(ip_ranges::CPrivateRangesNote::Take(3));
    ip_ranges::CPrivateRangesNote::Arm();
    // A count of 2 or 4 neither shows the note nor uses it up; the Take(3) that follows still
    // succeeds.
    EXPECT_FALSE(ip_ranges::CPrivateRangesNote::Take(2));
    EXPECT_FALSE(ip_ranges::CPrivateRangesNote::Take(4));
    EXPECT_TRUE(ip_ranges::CPrivateRangesNote::Take(3));
    // The successful call disarmed the note, so the same count no longer shows it, and the test
    // leaves it disarmed.
    EXPECT_FALSE(ip_ranges::CPrivateRangesNote::Take(3));
}

}  // namespace
