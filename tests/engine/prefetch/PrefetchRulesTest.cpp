// The prefetcher's rules that depend on who browses, end to end: curl through the engine from
// several loopback addresses, some logged in through the proxy's login form, to a python3 origin
// whose log shows every request it gets. A link banned for the browser's user is not fetched for
// that user (and is for another), links the ad database names are not fetched, a page served from
// the cache is scanned as well, and a browser that has gone on to another site gets nothing of the
// site it left.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/EngineSettings.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/Sites.h"
#include "engine/rules/Users.h"
#include "shared/records/AdSite.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "shared/records/WWWProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Users' traffic within this many milliseconds holds the prefetcher back.
constexpr int kIdleMs = 1000;

class PrefetchRulesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        s_engine = new test::CEngineUnderTest(s_root->Path());
        CEngineSettings& settings = EngineApp().Settings();
        settings.SetInt(PrefetchSettings::kSection, "OkayToPrefetchAfter", kIdleMs);
        settings.SetInt(PrefetchSettings::kSection, "PrecacheDepth", 1);
        settings.Load<PrefetchSettings>();
        // Every loopback address reaches the origin: a host picks a site, a path a case's pages.
        s_originPort = test::FreePort();
        test::Run("mkdir -p " + Quote(Www()));
        s_origin = new test::CPeer("exec python3 -m http.server " + std::to_string(s_originPort) +
                                   " --bind 0.0.0.0 --directory " + Quote(Www()) + " 2>" + Quote(Log()));
        s_origin->WaitListening(s_originPort);
        // Site rules on; the default rule takes advertisements out for everyone.
        auto proxy = std::make_unique<CWWWProxy>();
        proxy->m_name = "web";
        proxy->m_port = test::FreePort();
        proxy->m_bindMode = CProxy::kBindOwnAddress;
        proxy->m_bindAddress = "127.0.0.1";
        proxy->m_siteRules = 1;
        proxy->m_filterSites.m_default.m_advertisements = 1;
        s_proxy = static_cast<CWWWProxy*>(s_engine->Add(std::move(proxy)));
        AddUser("alice", "first");
        AddUser("bob", "second");
    }
    static void TearDownTestSuite() {
        delete s_origin;
        delete s_engine;
        delete s_root;
    }

    static std::string Www() { return s_root->Path() + "/www"; }
    static std::string Log() { return s_root->Path() + "/origin.log"; }

    static void AddUser(const std::string& name, const std::string& password) {
        auto user = std::make_unique<CUser>();
        user->m_userId = name;
        user->m_password = password;
        EngineApp().Users()->Add(std::move(user), false);
    }
    // A page of the origin linking to `links`.
    static void Page(const std::string& path, const std::vector<std::string>& links) {
        std::string body = "<html><body>";
        for (const std::string& link : links)
            body += "<a href=\"" + link + "\">" + link + "</a> ";
        test::Run("mkdir -p " + Quote(Www() + path.substr(0, path.rfind('/'))));
        std::ofstream(Www() + path) << body << "</body></html>\n";
    }
    static std::string Curl(const std::string& arguments, const std::string& address) {
        return test::Run("curl -s -g --max-time 20 --interface " + address +
                         " -x http://127.0.0.1:" + std::to_string(s_proxy->m_port) + " " + arguments)
            .output;
    }
    static void Login(const std::string& address, const std::string& form) {
        std::string answer =
            Curl("-D - -o /dev/null --data-binary " + Quote(form) + " http://proxy.brackenfold.invalid/login",
                 address);
        ASSERT_EQ(answer.rfind("HTTP/1.0 302", 0), 0u) << answer;
    }
    static std::string Get(const std::string& host, const std::string& path, const std::string& address) {
        return Curl("-o /dev/null -w '%{http_code}' " +
                        Quote("http://" + host + ":" + std::to_string(s_originPort) + path),
                    address);
    }
    // The origin's requests for the path so far.
    static int Hits(const std::string& path) {
        std::string count =
            test::Run("grep -c -F " + Quote("\"GET " + path + " HTTP") + " " + Quote(Log())).output;
        return std::atoi(count.c_str());
    }
    // Waits until the idle time has passed and the origin has heard nothing new for a while.
    static void Settle() {
        std::string before;
        for (int round = 0; round < 30; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * kIdleMs));
            std::string now = test::Run("wc -l < " + Quote(Log())).output;
            if (now == before) return;
            before = now;
        }
    }
    static void Expect(const std::vector<std::pair<std::string, int>>& hits) {
        for (const auto& [path, want] : hits)
            EXPECT_EQ(Hits(path), want) << path;
    }

    inline static TempRoot* s_root = nullptr;
    inline static test::CEngineUnderTest* s_engine = nullptr;
    inline static test::CPeer* s_origin = nullptr;
    inline static int s_originPort = 0;
    inline static CWWWProxy* s_proxy = nullptr;
};

TEST_F(PrefetchRulesTest, LinksBannedForTheBrowsersUserAreNotFetched) {
    // "secret" is banned for alice only.
    auto ban = std::make_unique<CSite>();
    ban->m_address = "secret";
    ban->m_banned = ban->m_banByString = 1;
    ban->m_appliesTo.m_everyone = 0;
    ban->m_appliesTo.m_users.AddGroup("alice");
    ASSERT_TRUE(EngineApp().Sites()->Add(std::move(ban)));
    for (const char* who : {"alice", "bob", "nobody"})
        Page("/" + std::string(who) + "/index.html", {"secret.html", "open.html"});
    Login("127.0.0.5", "UserID=alice&Password=first");
    Login("127.0.0.6", "UserID=bob&Password=second");

    EXPECT_EQ(Get("127.0.0.3", "/alice/index.html", "127.0.0.5"), "200");
    EXPECT_EQ(Get("127.0.0.3", "/bob/index.html", "127.0.0.6"), "200");
    EXPECT_EQ(Get("127.0.0.3", "/nobody/index.html", "127.0.0.7"), "200");
    Settle();
    Expect({{"/alice/open.html", 1},
            {"/alice/secret.html", 0},
            {"/bob/open.html", 1},
            {"/bob/secret.html", 1},
            {"/nobody/secret.html", 1}});
    // The ban still holds for alice's own request.
    EXPECT_EQ(Get("127.0.0.3", "/alice/secret.html", "127.0.0.5"), "403");
}

TEST_F(PrefetchRulesTest, LinksTheAdDatabaseNamesAreNotFetched) {
    CAdSite header;
    header.m_fragments = {"/adverts/"};
    ASSERT_TRUE(EngineApp().AdSites()->SetDefault(header, nullptr));
    auto site = std::make_unique<CAdSite>();
    site->m_site = "127.0.0.4";
    site->m_fragments = {"banner"};
    ASSERT_TRUE(EngineApp().AdSites()->Add(std::move(site)));
    Page("/ads/index.html", {"adverts/one.html", "banner.html", "news.html"});

    EXPECT_EQ(Get("127.0.0.4", "/ads/index.html", "127.0.0.8"), "200");
    // The same page on a host without an entry of its own: only the header's fragments count.
    EXPECT_EQ(Get("127.0.0.3", "/ads/index.html", "127.0.0.9"), "200");
    Settle();
    Expect({{"/ads/adverts/one.html", 0}, {"/ads/banner.html", 1}, {"/ads/news.html", 2}});
}

TEST_F(PrefetchRulesTest, PagesServedFromTheCacheAreScanned) {
    Page("/hit/index.html", {"one.html"});
    CEngineSettings& settings = EngineApp().Settings();
    settings.SetInt(PrefetchSettings::kSection, "PrecacheDepth", 0);
    settings.Load<PrefetchSettings>();
    EXPECT_EQ(Get("127.0.0.3", "/hit/index.html", "127.0.0.10"), "200");
    Settle();
    settings.SetInt(PrefetchSettings::kSection, "PrecacheDepth", 1);
    settings.Load<PrefetchSettings>();
    ASSERT_EQ(Hits("/hit/one.html"), 0) << "prefetched with a depth of 0";

    EXPECT_EQ(Get("127.0.0.3", "/hit/index.html", "127.0.0.10"), "200");
    Settle();
    // The second answer came from the cache (perhaps confirmed by the origin first).
    EXPECT_LE(Hits("/hit/index.html"), 2);
    Expect({{"/hit/one.html", 1}});
}

TEST_F(PrefetchRulesTest, ABrowserThatWentToAnotherSiteGetsNothingOfTheFirst) {
    Page("/left/index.html", {"a.html", "b.html"});
    Page("/right/index.html", {"a.html", "b.html"});
    // A slow download from another machine keeps the engine busy until both pages have come, so
    // that the first page's links wait: the machine's current server is then the second's.
    test::Run("head -c 8M /dev/zero > " + Quote(Www() + "/big.bin"));
    auto download = std::make_unique<test::CPeer>(
        "exec curl -s --max-time 60 --limit-rate 200k --interface 127.0.0.12 -x http://127.0.0.1:" +
        std::to_string(s_proxy->m_port) + " -o /dev/null http://127.0.0.3:" + std::to_string(s_originPort) +
        "/big.bin");
    ASSERT_TRUE(test::WaitFor([] { return Hits("/big.bin") == 1; }, 10000));
    EXPECT_EQ(Get("127.0.0.3", "/left/index.html", "127.0.0.11"), "200");
    EXPECT_EQ(Get("127.0.0.4", "/right/index.html", "127.0.0.11"), "200");
    ASSERT_EQ(Hits("/left/a.html") + Hits("/right/a.html"), 0) << "prefetched while the engine was busy";
    download.reset();
    Settle();
    Expect({{"/left/index.html", 1},
            {"/right/index.html", 1},
            {"/left/a.html", 0},
            {"/left/b.html", 0},
            {"/right/a.html", 1},
            {"/right/b.html", 1}});
}

}  // namespace
