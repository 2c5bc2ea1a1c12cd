// Content rules for logged-in users end to end: curl through the engine from several loopback
// addresses, each logged in through the proxy's own login form, to a python3 origin. A word rule
// whose selection names one user blocks that user's page (audited) and no one else's; with the
// default rule's automatic ban a blocked page bans its site, and the administrator's bypass lifts
// both the ban and the word test for that machine only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/core/ClientConnectionList.h"
#include "engine/core/EngineSettings.h"
#include "engine/http/HttpServices.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Sites.h"
#include "engine/rules/Users.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "shared/records/WWWProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

const std::string kPages = "http://proxy.brackenfold.invalid";
const std::string kWordPage = "<html><head><title>sex, and films</title></head><body>words</body></html>\n";
const std::string kPlainPage = "<html><head><title>fine</title></head><body>plain</body></html>\n";

std::string AuditOf(const std::string& user) {
    return test::Run("cat " + Quote(EngineApp().DataFolder() + "/Audit/" + user + ".log") + " 2>/dev/null")
        .output;
}

class ContentRulesLoginTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The word list is read when the engine starts.
        s_root = new TempRoot;
        test::Run("mkdir -p " + Quote(DataFolder()));
        std::ofstream(DataFolder() + "/SexWordList.txt") << "sex\n";
        s_engine = new test::CEngineUnderTest(s_root->Path());
        // Every loopback address reaches the origin: the host names below pick the rules.
        s_originPort = test::FreePort();
        test::Run("mkdir -p " + Quote(Www()));
        std::ofstream(Www() + "/word.html") << kWordPage;
        std::ofstream(Www() + "/plain.html") << kPlainPage;
        s_origin = new test::CPeer("exec python3 -m http.server " + std::to_string(s_originPort) +
                                   " --bind 0.0.0.0 --directory " + Quote(Www()) + " 2>/dev/null");
        s_origin->WaitListening(s_originPort);
        // The default rules filter nothing, one service's bans the site of a blocked page.
        s_plain = AddProxy("plain", false);
        s_banning = AddProxy("banning", true);
        AddUser("alice", "first");
        AddUser("bob", "second");
        CEngineSettings& settings = EngineApp().Settings();
        settings.SetText(LoginSettings::kSection, "UserID", "admin");
        settings.SetPassword(LoginSettings::kSection, "Password", CEngineSettings::kLoginPasswordKey,
                             "root pw");
        settings.Load<LoginSettings>();
        settings.SetInt(UserSettings::kSection, "ForceLogin", 1);
        settings.Load<UserSettings>();
    }
    static void TearDownTestSuite() {
        delete s_origin;
        delete s_engine;
        delete s_root;
    }

    static std::string DataFolder() { return s_root->Path() + "/Brackenfold/Data"; }
    static std::string Www() { return s_root->Path() + "/www"; }

    static CWWWProxy* AddProxy(const std::string& name, bool automaticBan) {
        auto proxy = std::make_unique<CWWWProxy>();
        proxy->m_name = name;
        proxy->m_port = test::FreePort();
        proxy->m_bindMode = CProxy::kBindOwnAddress;
        proxy->m_bindAddress = "127.0.0.1";
        CFilterSite& defaults = proxy->m_filterSites.m_default;
        defaults.m_advertisements = defaults.m_sex = defaults.m_crime = defaults.m_drugs = 0;
        defaults.m_extreme = defaults.m_hateSpeech = defaults.m_sports = 0;
        // With the ban, the banned page offers the bypass form.
        if (automaticBan) defaults.m_sex = defaults.m_automaticBan = defaults.m_furtherFlag = 1;
        return static_cast<CWWWProxy*>(s_engine->Add(std::move(proxy)));
    }
    static void AddUser(const std::string& name, const std::string& password) {
        auto user = std::make_unique<CUser>();
        user->m_userId = name;
        user->m_password = password;
        user->m_audit = 1;
        user->m_auditSwitches[CUser::kAuditBannedAccess] = 1;
        EngineApp().Users()->Add(std::move(user), false);
    }
    // The machine at `address` logs in through the login form.
    static void Login(const std::string& address, const std::string& form) {
        std::string answer = Curl(
            *s_plain, "-D - -o /dev/null --data-binary " + Quote(form) + " " + kPages + "/login", address);
        ASSERT_EQ(answer.rfind("HTTP/1.0 302", 0), 0u) << answer;
    }
    static std::string Curl(const CWWWProxy& proxy, const std::string& arguments,
                            const std::string& address) {
        return test::Run("curl -s -g --max-time 20 --interface " + address +
                         " -x http://127.0.0.1:" + std::to_string(proxy.m_port) + " " + arguments)
            .output;
    }
    // The status and body a page gets through the service.
    static std::pair<std::string, std::string> Fetch(const CWWWProxy& proxy, const std::string& url,
                                                     const std::string& address) {
        std::string out = Curl(proxy, "-w '\n%{http_code}' " + Quote(url), address);
        size_t cut = out.rfind('\n');
        return {out.substr(cut + 1), out.substr(0, cut)};
    }
    static std::string Url(const std::string& host, const std::string& page) {
        return "http://" + host + ":" + std::to_string(s_originPort) + "/" + page;
    }

    inline static TempRoot* s_root = nullptr;
    inline static test::CEngineUnderTest* s_engine = nullptr;
    inline static test::CPeer* s_origin = nullptr;
    inline static int s_originPort = 0;
    inline static CWWWProxy* s_plain = nullptr;
    inline static CWWWProxy* s_banning = nullptr;
};

TEST_F(ContentRulesLoginTest, WordRuleOfOneUserBlocksOnlyThatUsersPages) {
    // The rule of the host 127.0.0.2 tests the sex words for alice only.
    auto rule = std::make_unique<CFilterSite>();
    rule->m_site = "127.0.0.2";
    rule->m_sex = 1;
    rule->m_metaDescriptionUsers.m_useDefaultSelection = 0;
    rule->m_metaDescriptionUsers.m_everyone = 0;
    rule->m_metaDescriptionUsers.m_users.AddGroup("alice");
    ASSERT_TRUE(EngineApp().FilterSiteRules()->Add(std::move(rule)));
    Login("127.0.0.1", "UserID=alice&Password=first");
    Login("127.0.0.3", "UserID=bob&Password=second");

    struct {
        const char* address;
        const char* host;
        const char* page;
        bool blocked;
    } cases[] = {
        {"127.0.0.1", "127.0.0.2", "word.html", true},  {"127.0.0.1", "127.0.0.2", "plain.html", false},
        {"127.0.0.3", "127.0.0.2", "word.html", false},  // bob is not in the selection
        {"127.0.0.1", "127.0.0.4", "word.html", false},  // another host: the default rule, off
        {"127.0.0.1", "127.0.0.2", "word.html", true},   // the block is no one-off
    };
    for (const auto& c : cases) {
        std::string url = Url(c.host, c.page);
        SCOPED_TRACE(std::string(c.address) + " " + url);
        auto [status, body] = Fetch(*s_plain, url, c.address);
        if (c.blocked) {
            EXPECT_EQ(status, "403");
            EXPECT_NE(body.find("banned by your system administrator"), std::string::npos) << body;
            EXPECT_EQ(body.find("sex"), std::string::npos) << body;
        } else {
            EXPECT_EQ(status, "200");
            EXPECT_EQ(body, std::string(c.page) == "word.html" ? kWordPage : kPlainPage);
        }
    }
    // Each block is audited for its user with the page's address; bob's reads pass unaudited.
    std::string audit = AuditOf("alice");
    std::string blocked = Url("127.0.0.2", "word.html");
    size_t first = audit.find(blocked);
    ASSERT_NE(first, std::string::npos) << audit;
    EXPECT_NE(audit.find(blocked, first + 1), std::string::npos) << audit;
    EXPECT_NE(audit.find("Banned Access"), std::string::npos) << audit;
    EXPECT_EQ(audit.find("plain.html"), std::string::npos) << audit;
    EXPECT_EQ(AuditOf("bob").find("word.html"), std::string::npos);
    // No automatic ban on this service: the site still answers.
    EXPECT_EQ(Fetch(*s_plain, Url("127.0.0.2", "plain.html"), "127.0.0.1").first, "200");
}

TEST_F(ContentRulesLoginTest, BlockedPageBansItsSiteUntilTheAdministratorsBypass) {
    Login("127.0.0.5", "UserID=alice&Password=first");
    Login("127.0.0.6", "UserID=bob&Password=second");
    const std::string host = "127.0.0.7";
    const std::string plain = Url(host, "plain.html"), word = Url(host, "word.html");

    // Before the block the site answers; the blocked page bans it for everyone the rule selects.
    EXPECT_EQ(Fetch(*s_banning, plain, "127.0.0.5").first, "200");
    auto [status, body] = Fetch(*s_banning, word, "127.0.0.5");
    EXPECT_EQ(status, "403");
    EXPECT_NE(body.find("action=\"" + kPages + "/bypassbanned\""), std::string::npos) << body;
    // The site list holds the ban, its reason naming the page that set it off.
    std::vector<CSite> bans;
    EngineApp().Sites()->SendAll([&](uint32_t, const CDVObject& record) {
        const auto& site = static_cast<const CSite&>(record);
        if (site.m_address == host) bans.push_back(site);
    });
    ASSERT_EQ(bans.size(), 1u) << "no automatic ban";
    EXPECT_EQ(bans[0].m_banned, 1);
    EXPECT_NE(bans[0].m_description.find(word), std::string::npos) << bans[0].m_description;

    struct {
        const char* address;
        const char* url;
        const char* status;
    } before[] = {
        {"127.0.0.5", "plain.html", "403"},
        {"127.0.0.6", "plain.html", "403"},
        {"127.0.0.6", "word.html", "403"},
    };
    for (const auto& c : before) {
        SCOPED_TRACE(std::string(c.address) + " " + c.url + " after the ban");
        EXPECT_EQ(Fetch(*s_banning, Url(host, c.url), c.address).first, c.status);
    }

    // The administrator's pair in the bypass form opens the site, the word test too, for that
    // machine; the other stays banned. A wrong pair opens nothing.
    std::string form = "UserID=admin&Password=wrong&URL=" + plain;
    Curl(*s_banning, "-o /dev/null --data-binary " + Quote(form) + " " + kPages + "/bypassbanned",
         "127.0.0.5");
    EXPECT_EQ(Fetch(*s_banning, plain, "127.0.0.5").first, "403");
    form = "UserID=admin&Password=root+pw&URL=" + plain;
    Curl(*s_banning, "-o /dev/null --data-binary " + Quote(form) + " " + kPages + "/bypassbanned",
         "127.0.0.5");
    struct {
        const char* address;
        const char* url;
        const char* status;
        const std::string* body;
    } after[] = {
        {"127.0.0.5", "plain.html", "200", &kPlainPage},
        {"127.0.0.5", "word.html", "200", &kWordPage},
        {"127.0.0.6", "plain.html", "403", nullptr},
    };
    for (const auto& c : after) {
        SCOPED_TRACE(std::string(c.address) + " " + c.url + " after the bypass");
        auto [gotStatus, gotBody] = Fetch(*s_banning, Url(host, c.url), c.address);
        EXPECT_EQ(gotStatus, c.status);
        if (c.body) {
            EXPECT_EQ(gotBody, *c.body);
        }
    }
    std::string audit = AuditOf("alice");
    EXPECT_NE(audit.find(word), std::string::npos) << audit;
    EXPECT_NE(audit.find("Bypass"), std::string::npos) << audit;
}

// Two users ask for one page at once, so that one answer is fetched for both: each still gets the
// page its own rule gives (pop-ups for both, the word test for one), whichever of them fetched it.
TEST_F(ContentRulesLoginTest, UsersSharingOneFetchGetTheirOwnRulesPage) {
    // An origin that answers two seconds after it logged a request, so that the second request,
    // sent once the first is logged, joins the first's fetch; its page is checked each time, never
    // kept unchecked.
    const std::string log = s_root->Path() + "/slow.log";
    std::ofstream(s_root->Path() + "/slow.py") << R"(import http.server, sys, time
class Slow(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        open(sys.argv[2], 'a').write(self.path + '\n')
        time.sleep(2)
        body = open(sys.argv[3], 'rb').read()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-cache')
        self.end_headers()
        self.wfile.write(body)
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Slow).serve_forever()
)";
    int port = test::FreePort();
    test::CPeer origin("exec python3 " + Quote(s_root->Path() + "/slow.py") + " " + std::to_string(port) +
                       " " + Quote(log) + " " + Quote(Www() + "/shared.html"));
    origin.WaitListening(port);
    const std::string page =
        "<html><head><title>sex, and films</title></head><body><script>w=window.open('x');"
        "</script></body></html>\n";
    std::ofstream(Www() + "/shared.html") << page;
    std::string edited = page;
    edited.replace(edited.find("window.open('x')"), 16, "new Object()");
    edited += "    ";
    auto rule = std::make_unique<CFilterSite>();
    rule->m_site = "127.0.0.1";
    rule->m_popupWindows = 1;
    rule->m_diversionUsers.m_useDefaultSelection = 0;
    rule->m_diversionUsers.m_everyone = 1;
    rule->m_sex = 1;
    rule->m_metaDescriptionUsers.m_useDefaultSelection = 0;
    rule->m_metaDescriptionUsers.m_everyone = 0;
    rule->m_metaDescriptionUsers.m_users.AddGroup("alice");
    ASSERT_TRUE(EngineApp().FilterSiteRules()->Add(std::move(rule)));
    Login("127.0.0.8", "UserID=alice&Password=first");
    Login("127.0.0.9", "UserID=bob&Password=second");

    const std::string proxy = "http://127.0.0.1:" + std::to_string(s_plain->m_port);
    const std::string out = s_root->Path() + "/shared-";
    for (const char* first : {"127.0.0.8", "127.0.0.9"}) {
        const char* second = std::string(first) == "127.0.0.8" ? "127.0.0.9" : "127.0.0.8";
        SCOPED_TRACE(std::string("fetched for ") + first);
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/shared.html?first=" + first;
        auto curl = [&](const char* address) {
            return "curl -s -g --max-time 20 --interface " + std::string(address) + " -x " + proxy +
                   " -w '\n%{http_code}' -o " + Quote(out + address) + " " + Quote(url) + " > " +
                   Quote(out + address + ".status");
        };
        test::Run("(" + curl(first) + ") & for i in $(seq 1000); do grep -qF " +
                  Quote(std::string("first=") + first) + " " + Quote(log) +
                  " 2>/dev/null && break; sleep 0.02; done; " + curl(second) + "; wait");
        auto read = [&](const std::string& name) {
            std::ifstream file(out + name);
            return std::string(std::istreambuf_iterator<char>(file), {});
        };
        EXPECT_EQ(read("127.0.0.8.status"), "\n403");
        EXPECT_EQ(read("127.0.0.8").find("sex"), std::string::npos);
        EXPECT_EQ(read("127.0.0.9.status"), "\n200");
        EXPECT_EQ(read("127.0.0.9"), edited);
    }
    // Each pair was one fetch.
    std::ifstream file(log);
    std::string requests(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 2) << requests;
}

// The prefetcher's connections have a client record of their own: a browser on this machine that the
// administrator let past a ban does not take them past it too.
TEST_F(ContentRulesLoginTest, PrefetcherDoesNotShareTheBypassOfABrowserOnThisMachine) {
    Login("127.0.0.1", "UserID=alice&Password=first");
    const std::string host = "127.0.0.10";
    const std::string plain = Url(host, "plain.html");
    EXPECT_EQ(Fetch(*s_banning, Url(host, "word.html"), "127.0.0.1").first, "403");
    ASSERT_EQ(Fetch(*s_banning, plain, "127.0.0.1").first, "403") << "no automatic ban";
    std::string form = "UserID=admin&Password=root+pw&URL=" + plain;
    Curl(*s_banning, "-o /dev/null --data-binary " + Quote(form) + " " + kPages + "/bypassbanned",
         "127.0.0.1");
    ASSERT_EQ(Fetch(*s_banning, plain, "127.0.0.1").first, "200");

    // A request of the prefetcher for that browser, from a local end it registered.
    auto port = static_cast<UINT>(test::FreePort());
    CPrefetchPeers& peers = EngineApp().HttpServices().PrefetchPeers();
    peers.Add("127.0.0.1", port, PrefetchPeerKind::browser);
    auto [status, body] = Fetch(*s_banning, plain,
                                "127.0.0.1 --local-port " + std::to_string(port) +
                                    " -H 'DV-Precache-Depth: 1' -H 'DV-Precache-Client: 127.0.0.1'");
    peers.Remove("127.0.0.1", port);
    EXPECT_EQ(status, "403") << body;
    EXPECT_TRUE(EngineApp().ClientList()->IsKnown("Prefetch"));
}

}  // namespace
