// The HTTP proxy's own pages end to end: curl through the engine, with "User" "ForceLogin" on, to a
// python3 origin whose log tells which requests reached it; logins, logouts, password changes, the
// administrator's bypass of a banned site, the local files, and hostile input on every host.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/EngineSettings.h"
#include "engine/rules/Sites.h"
#include "engine/rules/Users.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "shared/records/WWWProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

using test::CPeer;

// Single quotes keep the shell from acting on the & and % of forms and URLs. The text must hold no
// single quote itself, as that would end the quoting early.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Names under .invalid do not exist in DNS, so an answer for this host comes from the proxy itself
// and not from some server.
const std::string kPages = "http://proxy.brackenfold.invalid";

// python3's http.server on a free loopback port, serving a folder and logging every request.
class CLoggingOrigin {
  public:
    explicit CLoggingOrigin(const std::string& root) : m_dir(root + "/origin"), m_port(test::FreePort()) {
        // The log is created empty before the server starts, so Hits() has a file to search even
        // when no request has come yet.
        test::Run("mkdir -p " + Quote(m_dir + "/www") + " && : > " + Quote(Log()));
        // With exec the shell's process becomes python itself, so no shell stands between the peer
        // and the server. http.server logs requests to stderr, hence the 2>>, and -u keeps those
        // lines from waiting in a buffer while Hits() counts.
        m_server = std::make_unique<CPeer>("exec python3 -u -m http.server " + std::to_string(m_port) +
                                           " --bind 127.0.0.1 --directory " + Quote(m_dir + "/www") + " 2>>" +
                                           Quote(Log()));
        m_server->WaitListening(m_port);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the next
    // request finds the whole file. Putting a name again replaces its content.
    void Put(const std::string& name, const std::string& content) const {
        std::ofstream(m_dir + "/www/" + name) << content;
    }
    // How many requests for the path reached the origin.
    int Hits(const std::string& path) const {
        // A log line holds "GET /page.html HTTP/1.1", so the quote before GET and the blank after
        // the path keep longer paths from being counted. grep -c prints 0 when nothing matches,
        // which atoi passes on.
        std::string out = test::Run("grep -c " + Quote("\"GET " + path + " ") + " " + Quote(Log())).output;
        return atoi(out.c_str());
    }

  private:
    // The log lies beside the www folder, not in it, so the origin does not serve it.
    std::string Log() const { return m_dir + "/requests.log"; }

    std::string m_dir;
    int m_port;
    std::unique_ptr<CPeer> m_server;
};

// One engine, origin and proxy serve the whole suite, since starting them for each test would be
// slow. Users, sites, files and settings therefore outlive the test that made them: a test must
// use names of its own or put back what it changed. Only the logins are cleared between tests.
class OwnPagesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The engine comes first because the origin's files lie under its root folder.
        s_engine = new test::CEngineUnderTest;
        s_origin = new CLoggingOrigin(s_engine->Root().Path());
        auto proxy = std::make_unique<CWWWProxy>();
        proxy->m_name = "www";
        proxy->m_port = test::FreePort();
        proxy->m_bindMode = CProxy::kBindOwnAddress;
        proxy->m_bindAddress = "127.0.0.1";
        // The proxy is moved into the engine, so s_proxy is only borrowed. It serves to find the
        // port and to change filter settings while the proxy runs.
        s_proxy = static_cast<CWWWProxy*>(s_engine->Add(std::move(proxy)));
        // Alice is the audited user: the tests read her log for failed logins and for the bypass
        // of a banned site.
        AddUser("alice", "first", [](CUser& user) {
            user.m_audit = 1;
            user.m_auditSwitches[CUser::kAuditAuthorizationFailures] = 1;
            user.m_auditSwitches[CUser::kAuditBannedAccess] = 1;
        });
        // Bob and carol stand for the two password rules, one who must change it and one who may
        // not. Both are otherwise ordinary users with a valid pair.
        AddUser("bob", "old", [](CUser& user) { user.m_mustChangePassword = 1; });
        AddUser("carol", "fixed", [](CUser& user) { user.m_mayChangePassword = 0; });
        CEngineSettings& settings = EngineApp().Settings();
        // Both values are written before the Load that reads the section. The blank in the
        // password is on purpose: a form has to send it as root+pw.
        settings.SetText(LoginSettings::kSection, "UserID", "admin");
        settings.SetPassword(LoginSettings::kSection, "Password", CEngineSettings::kLoginPasswordKey,
                             "root pw");
        settings.Load<LoginSettings>();
        SetForceLogin(true);
        s_origin->Put("page.html", "origin page\n");
    }
    static void TearDownTestSuite() {
        // The origin goes first, as its files and log lie in the folder the engine provides.
        delete s_origin;
        delete s_engine;
    }
    // Every test starts with no client machine logged in.
    void SetUp() override {
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
            Curl("-o /dev/null " + kPages + "/logout", address);
    }

    // The callback sets the record up before it is handed to the engine's user list, because
    // ownership leaves this function with the move. The user stays for the rest of the suite, so a
    // test that adds one takes a name no other test uses.
    static void AddUser(const std::string& name, const std::string& password,
                        const std::function<void(CUser&)>& setUp) {
        auto user = std::make_unique<CUser>();
        user->m_userId = name;
        user->m_password = password;
        setUp(*user);
        EngineApp().Users()->Add(std::move(user), false);
    }
    // The setting is shared by the suite: a test that turns it off must turn it on again, or later
    // tests would not meet the login page.
    static void SetForceLogin(bool on) {
        EngineApp().Settings().SetInt(UserSettings::kSection, "ForceLogin", on ? 1 : 0);
        EngineApp().Settings().Load<UserSettings>();
    }
    // curl through the proxy from `address`, the path sent as it stands.
    static std::string Curl(const std::string& arguments, const std::string& address = "127.0.0.1") {
        // Without --path-as-is curl would fold /../ away before sending, and without -g it would
        // read brackets and braces in a URL as patterns. --interface sets the source address,
        // which is what the proxy knows a client by. The arguments reach the shell unquoted, so a
        // URL with shell characters has to be quoted by the caller. --max-time ends a hanging
        // request with whatever has come so far.
        return test::Run("curl -s --path-as-is -g --max-time 20 --interface " + address +
                         " -x http://127.0.0.1:" + std::to_string(s_proxy->m_port) + " " + arguments)
            .output;
    }
    // The form posted to the page host: the answer's header.
    static std::string Post(const std::string& path, const std::string& form,
                            const std::string& address = "127.0.0.1") {
        // -D - writes the header to the output while -o drops the body, so callers see the header
        // alone. --data-binary makes the request a POST and sends the form unchanged, so its
        // escapes must be written out by the caller.
        return Curl("-D - -o /dev/null --data-binary " + Quote(form) + " " + kPages + path, address);
    }
    static std::string Location(const std::string& header) {
        size_t at = header.find("Location: ");
        return at == std::string::npos ? "" : header.substr(at + 10, header.find("\r\n", at) - at - 10);
    }
    // Asks for a page of the origin and looks for the login form's button in the answer. For a
    // client that is logged in the request goes through to the origin and adds one to its hits,
    // which matters to a test that counts them.
    static bool SeesLoginPage(const std::string& address = "127.0.0.1") {
        return Curl(s_origin->Url("/page.html"), address).find("name=\"Logon\"") != std::string::npos;
    }

    inline static test::CEngineUnderTest* s_engine = nullptr;
    inline static CLoggingOrigin* s_origin = nullptr;
    inline static CWWWProxy* s_proxy = nullptr;
};

TEST_F(OwnPagesTest, LoginPageStandsBeforeTheOriginUntilTheRightPairIsPosted) {
    // The origin's log grows over the whole suite, so hits are compared with this starting count
    // and not with zero.
    int hits = s_origin->Hits("/page.html");
    std::string page = Curl("-i " + s_origin->Url("/page.html"));
    // rfind with position 0 can match only at the very start, so this asks whether the answer
    // begins with the status line.
    EXPECT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page;
    EXPECT_NE(page.find("You are not logged in. You must login before continuing."), std::string::npos);
    EXPECT_NE(page.find("action=\"" + kPages + "/login\""), std::string::npos) << page;
    // The form carries the URL that was asked for, which is how the login can lead back to it
    // afterwards.
    EXPECT_NE(page.find("value=\"" + s_origin->Url("/page.html") + "\""), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"" + kPages + "/Files/BrackenfoldLogo.gif\""), std::string::npos);
    EXPECT_NE(page.find("name=\"UserID\" maxlength=\"40\" size=\"20\""), std::string::npos);
    EXPECT_NE(page.find("type=\"submit\" value=\"Login\""), std::string::npos);

    // Wrong pairs go back to the URL, where the login page stands again.
    for (const char* form : {"UserID=alice&Password=wrong", "UserID=mallory&Password=first",
                             "UserID=alice&Password=", "UserID=Alice&Password=first"}) {
        // One thing is wrong in each: the password, the user, an empty password, and the case of
        // the user ID.
        SCOPED_TRACE(form);
        std::string answer = Post("/login", std::string(form) + "&URL=" + s_origin->Url("/page.html"));
        // A failed login is answered by the same kind of redirect as a good one, so the header
        // does not tell them apart. Only the next request shows whether the client is logged in.
        EXPECT_EQ(answer.rfind("HTTP/1.0 302 Moved Temporarily\r\n", 0), 0u) << answer;
        EXPECT_EQ(Location(answer), s_origin->Url("/page.html"));
        EXPECT_TRUE(SeesLoginPage());
    }
    // Five requests for the page were made up to here, one at the top and one after each wrong
    // pair, and none may have reached the origin.
    EXPECT_EQ(s_origin->Hits("/page.html"), hits);
    std::string audit = test::Run("cat " + Quote(EngineApp().DataFolder()) + "/Audit/alice.log").output;
    EXPECT_NE(audit.find("alice"), std::string::npos) << audit;

    // Here a field follows the URL, so its value has to stop at the & and not take in
    // Submit=Login.
    std::string answer =
        Post("/login", "UserID=alice&Password=first&URL=" + s_origin->Url("/page.html") + "&Submit=Login");
    EXPECT_EQ(Location(answer), s_origin->Url("/page.html")) << answer;
    EXPECT_EQ(Curl(s_origin->Url("/page.html")), "origin page\n");
    EXPECT_EQ(s_origin->Hits("/page.html"), hits + 1);
    // Page names are matched without regard to case, and a client already logged in gets a
    // confirmation in place of the form.
    EXPECT_NE(Curl(kPages + "/LOGIN").find("You have been successfully logged in."), std::string::npos);
    // The login belongs to the machine that made it.
    EXPECT_TRUE(SeesLoginPage("127.0.0.2"));

    EXPECT_NE(Curl(kPages + "/logout").find("You have been logged out."), std::string::npos);
    EXPECT_TRUE(SeesLoginPage());
}

TEST_F(OwnPagesTest, FormFieldsAreReadByExactNameAndDecoded) {
    struct Case {
        std::string form;
        bool loggedIn;
    };
    // The value is 9 + 1,100 = 1,109 bytes long, past the limit of 1,023.
    const std::string longUrl = "http://h/" + std::string(1100, 'a');
    // The wrong-name cases are built so that a loose search would log in: looking for "UserID="
    // anywhere finds alice inside xUserID, and the password is hers. Read by exact name the user
    // is bob, whose password is not "first".
    const Case cases[] = {
        // The last field runs to the body's end.
        {"UserID=alice&Password=first", true},
        {"Password=first&UserID=alice", true},
        {"UserID=%61lice&Password=fir%73t", true},
        // Only the exact name counts.
        {"xUserID=alice&UserID=bob&Password=first", false},
        {"UserID=alice&xPassword=first&Password=nope", false},
        // A field longer than 1,023 bytes fails the form, even with the right pair.
        {"UserID=alice&Password=first&URL=" + longUrl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Post("/login", c.form);
        EXPECT_EQ(SeesLoginPage(), !c.loggedIn);
        // Without this logout a good case would leave the client logged in, and the refused cases
        // after it would seem to succeed.
        Curl("-o /dev/null " + kPages + "/logout");
    }
    // '+' is a blank in a form.
    AddUser("dave", "two words", [](CUser&) {});
    Post("/login", "UserID=dave&Password=two+words");
    EXPECT_FALSE(SeesLoginPage());
}

TEST_F(OwnPagesTest, RedirectGoesOnlyToAbsoluteWebUrls) {
    struct Case {
        std::string url;  // as posted
        std::string location;
    };
    // The login fails in each case, so the redirect rests on the URL alone: an accepted one comes
    // back decoded, a refused one is replaced by the login page. The line breaks are sent as
    // %0d%0a, so the check has to look at the decoded value.
    const Case cases[] = {
        {"http%3A%2F%2Fexample.test%2Fa%3Fb%3D1", "http://example.test/a?b=1"},
        {"https://example.test/", "https://example.test/"},
        {"ftp://example.test/f", "ftp://example.test/f"},
        {"http://example.test/%0d%0aSet-Cookie:%20x=1", kPages + "/login"},
        {"http://example.test/%0aX:1", kPages + "/login"},
        {"javascript:alert(1)", kPages + "/login"},
        {"JaVaScRiPt:alert(1)//http://x", kPages + "/login"},
        {"//evil.test/", kPages + "/login"},
        {"/relative", kPages + "/login"},
        {"http:///nohost", kPages + "/login"},
        {"", kPages + "/login"},
    };
    // Each wrong login from an address of its own: the guesses of one would be refused unchecked.
    int client = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string answer =
            Post("/login", "UserID=nobody&Password=x&URL=" + c.url, "127.0.1." + std::to_string(++client));
        EXPECT_EQ(Location(answer), c.location) << answer;
        // A line break let through into Location would end that header and start a new one of the
        // sender's choosing.
        EXPECT_EQ(answer.find("Set-Cookie"), std::string::npos);
        EXPECT_EQ(answer.find("\r\nX:"), std::string::npos);
    }
}

TEST_F(OwnPagesTest, PasswordChangeNeedsTheOldOneAndAMatchingVerification) {
    AddUser("erin", "one", [](CUser&) {});
    const std::string back = "&URL=http://back.test/";
    struct Case {
        std::string form;
        std::string location;
    };
    // The first three fail on one point each: the old password, a verification with a zero for the
    // o, and a new password equal to the old one. Carol's form is right in itself but she may not
    // change hers, so she is sent to a page that says so and not back to the URL.
    const Case refused[] = {
        {"UserID=erin&Password=wrong&NewPassword=two&Verification=two", "http://back.test/"},
        {"UserID=erin&Password=one&NewPassword=two&Verification=tw0", "http://back.test/"},
        {"UserID=erin&Password=one&NewPassword=one&Verification=one", "http://back.test/"},
        {"UserID=carol&Password=fixed&NewPassword=new&Verification=new",
         kPages + "/notallowedpasswordchanged"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Location(Post("/changepassword", c.form + back)), c.location);
    }
    // A redirect alone does not prove that nothing was stored, so the passwords are read from the
    // engine as well.
    EXPECT_EQ(EngineApp().Users()->GetPassword("erin"), "one");
    EXPECT_EQ(EngineApp().Users()->GetPassword("carol"), "fixed");
    EXPECT_NE(
        Curl(kPages + "/notallowedpasswordchanged").find("You are not allowed to change your password."),
        std::string::npos);

    std::string form = Curl(kPages + "/changepassword");
    for (const char* field : {"name=\"UserID\"", "name=\"Password\"", "name=\"NewPassword\"",
                              "name=\"Verification\"", "value=\"Continue\"", "existing password"})
        EXPECT_NE(form.find(field), std::string::npos) << field;

    EXPECT_EQ(
        Location(Post("/changepassword", "UserID=erin&Password=one&NewPassword=two&Verification=two" + back)),
        kPages + "/passwordchanged");
    EXPECT_NE(Curl(kPages + "/passwordchanged").find("Your password has been changed."), std::string::npos);
    // Logging out first makes the next two checks speak for the posted passwords, since a login
    // still standing would hide that the old one is refused.
    Curl("-o /dev/null " + kPages + "/logout");
    Post("/login", "UserID=erin&Password=one");
    EXPECT_TRUE(SeesLoginPage());
    Post("/login", "UserID=erin&Password=two");
    EXPECT_FALSE(SeesLoginPage());
}

TEST_F(OwnPagesTest, MustChangeSendsTheUserToAFormWithoutTheStoredPassword) {
    std::string answer = Post("/login", "UserID=bob&Password=old&URL=http://back.test/");
    // The pair is right, yet the posted URL is passed over until the password has been changed.
    EXPECT_EQ(Location(answer), kPages + "/mustchgpswd");
    std::string form = Curl(kPages + "/mustchgpswd");
    EXPECT_NE(form.find("You must change your password before continuing."), std::string::npos) << form;
    EXPECT_NE(form.find("name=\"UserID\" maxlength=\"40\" size=\"20\" value=\"bob\""), std::string::npos);
    // The form names the user but must not show the password it already knows, so bob has to type
    // the old one again.
    EXPECT_EQ(form.find("value=\"old\""), std::string::npos) << form;
    // This form has no URL field, and a successful change leads to the confirmation page. Bob's
    // password stays "new" for the rest of the suite.
    EXPECT_EQ(Location(Post("/changepassword", "UserID=bob&Password=old&NewPassword=new&Verification=new")),
              kPages + "/passwordchanged");
    // The URL is followed now, which shows that the change also cleared the duty to change.
    EXPECT_EQ(Location(Post("/login", "UserID=bob&Password=new&URL=http://back.test/")), "http://back.test/");
}

TEST_F(OwnPagesTest, AdministratorsBypassOpensABannedSiteForThatMachineOnly) {
    const std::string client = "127.0.0.3";
    // The same user logs in from two addresses, so the later difference between them can come only
    // from the bypass.
    Post("/login", "UserID=alice&Password=first", client);
    Post("/login", "UserID=alice&Password=first", "127.0.0.2");
    // The ban is by string: "forbidden" stands in the path of the test's URL, while the host is
    // the plain loopback address. The record stays in the engine, so later URLs with that word
    // would be banned too.
    auto ban = std::make_unique<CSite>();
    ban->m_name = ban->m_address = "forbidden";
    ban->m_banned = ban->m_banByString = 1;
    ASSERT_TRUE(EngineApp().Sites()->Add(std::move(ban)));
    s_origin->Put("forbidden.html", "secret\n");
    const std::string url = s_origin->Url("/forbidden.html");

    // Without the filter settings' switch the banned page offers no form.
    std::string banned = Curl("-i " + url, client);
    EXPECT_EQ(banned.rfind("HTTP/1.0 403", 0), 0u) << banned;
    EXPECT_EQ(banned.find("bypassbanned"), std::string::npos);
    // The flag is set on the running proxy and takes effect with the next request. It is put back
    // at the end, so no ASSERT may stand between, as a failing one would leave the test early.
    s_proxy->m_filterSites.m_default.m_furtherFlag = 1;
    banned = Curl(url, client);
    EXPECT_NE(banned.find("action=\"" + kPages + "/bypassbanned\""), std::string::npos) << banned;
    EXPECT_NE(banned.find("size=\"15\""), std::string::npos);
    EXPECT_NE(banned.find("value=\"Go There\""), std::string::npos);
    EXPECT_NE(banned.find("value=\"" + url + "\""), std::string::npos);

    for (const char* form :
         {"UserID=admin&Password=root", "UserID=ADMIN&Password=root+pw", "UserID=alice&Password=first"}) {
        // Refused are a password cut short at its blank, an ID in the wrong case, and the valid
        // pair of an ordinary user. Each is sent back to the URL, where the ban still holds.
        SCOPED_TRACE(form);
        EXPECT_EQ(Location(Post("/bypassbanned", std::string(form) + "&URL=" + url, client)), url);
        EXPECT_EQ(Curl(url, client).find("secret"), std::string::npos);
    }
    // The bypass does not hang on the page name: the same form posted to another path of the host
    // opens the site as well. root+pw decodes to the stored "root pw".
    EXPECT_EQ(Location(Post("/anything", "UserID=admin&Password=root+pw&URL=" + url, client)), url);
    EXPECT_EQ(Curl(url, client), "secret\n");
    // Alice's other machine still meets the ban, so the bypass belongs to the address and not to
    // the user.
    EXPECT_EQ(Curl(url, "127.0.0.2").find("secret"), std::string::npos);
    std::string audit = test::Run("cat " + Quote(EngineApp().DataFolder()) + "/Audit/alice.log").output;
    EXPECT_NE(audit.find("Bypass"), std::string::npos) << audit;
    s_proxy->m_filterSites.m_default.m_furtherFlag = 0;
}

TEST_F(OwnPagesTest, LocalFilesComeOnlyFromTheirFolders) {
    // The pictures need no login; the audit and log hosts do.
    std::string picture = Curl("-i " + kPages + "/Files/BrackenfoldLogo.gif");
    EXPECT_EQ(picture.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << picture;
    EXPECT_NE(picture.find("Content-type: image/gif\r\n"), std::string::npos);
    EXPECT_NE(picture.find("\r\n\r\nGIF89a"), std::string::npos);
    // The picture itself is dropped and -w prints only the status, which makes the whole output
    // "200".
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' " + kPages + "/Files/QuobrelSoftLogo.gif"), "200");
    // HEAD answers carry no body: the next answer on the connection follows the header at once.
    for (const std::string& path : {kPages + "/Files/BrackenfoldLogo.gif", kPages + "/login"}) {
        SCOPED_TRACE(path);
        std::string twice = Curl("-s -I " + path + " " + path);
        EXPECT_EQ(twice.find("HTTP/1.0 200"), 0u) << twice;
        EXPECT_NE(twice.find("\r\n\r\nHTTP/1.0 200"), std::string::npos) << twice;
        EXPECT_EQ(twice.find("GIF89a"), std::string::npos);
        EXPECT_EQ(twice.find("<html>"), std::string::npos);
    }

    std::ofstream(EngineApp().DataFolder() + "/Audit/someone.log") << "<script>audit</script>\n";
    // This has to come before the login below, as it shows that the log host asks for one.
    EXPECT_NE(Curl("http://log.brackenfold.invalid/www").find("name=\"Logon\""), std::string::npos);
    // The hostile URLs further down need this login too: without it the audit and log hosts would
    // answer with the login page and not with 404.
    Post("/login", "UserID=alice&Password=first");
    std::ofstream(EngineApp().DataFolder() + "/Logs/sample.log") << "log line\n";
    // The host is matched without regard to case, and the name goes without its extension:
    // /someone is read from Audit/someone.log.
    std::string audit = Curl("-i http://AUDIT.brackenfold.invalid/someone");
    // A log may hold text that came from outside. The plain binary type together with nosniff
    // keeps a browser from running the script in it as a page.
    EXPECT_NE(audit.find("Content-type: application/octet-stream\r\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    EXPECT_NE(audit.find("\r\n\r\n<script>audit</script>\n"), std::string::npos);
    EXPECT_EQ(Curl("http://log.brackenfold.invalid/sample"), "log line\n");

    // What a user could not name on purpose: the engine's own files, other folders, anything else.
    const std::string hostile[] = {
        kPages + "/Files/../Data/Audit/someone.log",
        kPages + "/Files/%2e%2e%2fData%2fAudit%2fsomeone.log",
        kPages + "/Files/..%5cData%5cAudit%5csomeone.log",
        kPages + "/Files/BrackenfoldLogo.gif%00.txt",
        kPages + "/Files/%2fetc%2fpasswd",
        kPages + "/Files/",
        kPages + "/Files/..",
        kPages + "/Data/Audit/someone.log",
        kPages + "/etc/passwd",
        kPages + "//etc/passwd",
        "http://audit.brackenfold.invalid/../Logs/sample",
        "http://audit.brackenfold.invalid/..%2fLogs%2fsample",
        "http://audit.brackenfold.invalid/%2e%2e%2fLogs%2fsample",
        "http://audit.brackenfold.invalid/..%5cLogs%5csample",
        "http://audit.brackenfold.invalid/someone%00",
        "http://audit.brackenfold.invalid//etc/passwd",
        "http://audit.brackenfold.invalid/%2fetc%2fpasswd",
        "http://audit.brackenfold.invalid/",
        "http://log.brackenfold.invalid/../Audit/someone",
        "http://log.brackenfold.invalid/%2e%2e%2fAudit%2fsomeone",
        "http://log.brackenfold.invalid/..%5cAudit%5csomeone",
        "http://log.brackenfold.invalid/sample%0d%0a",
        "http://log.brackenfold.invalid/%2fetc%2fpasswd",
    };
    for (const std::string& url : hostile) {
        SCOPED_TRACE(url);
        // The answer must look the same whatever was wrong with the name. The last three checks
        // search for text from the audit log, the sample log and /etc/passwd, so a leak shows even
        // if the status were right.
        std::string answer = Curl("-i " + Quote(url));
        EXPECT_EQ(answer.rfind("HTTP/1.0 404", 0), 0u) << answer;
        EXPECT_NE(answer.find("File not found."), std::string::npos);
        EXPECT_EQ(answer.find("audit</script>"), std::string::npos);
        EXPECT_EQ(answer.find("log line"), std::string::npos);
        EXPECT_EQ(answer.find("root:"), std::string::npos);
    }
}

TEST_F(OwnPagesTest, InsertedTextIsEscaped) {
    // A hostile URL in the login page's hidden field, raw through socat.
    std::string request = "GET http://x.test/\"><script>alert('u')</script>&q=1 HTTP/1.0\r\n\r\n";
    std::string file = s_engine->Root().Path() + "/hostile-request";
    std::ofstream(file) << request;
    // The input ends as soon as the file is sent; -t 10 keeps socat waiting for the answer after
    // that, and -T 10 ends it when nothing moves for ten seconds.
    std::string page = test::Run("socat -t 10 -T 10 - TCP:127.0.0.1:" + std::to_string(s_proxy->m_port) +
                                 " < " + Quote(file))
                           .output;
    EXPECT_NE(page.find("name=\"Logon\""), std::string::npos) << page;
    // This holds only as long as the login page has no script of its own.
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;alert(&#39;u&#39;)&lt;/script&gt;&amp;q=1"),
              std::string::npos)
        << page;

    // A user name preset into the must-change form.
    AddUser("<b>\"eve'", "pw", [](CUser& user) { user.m_mustChangePassword = 1; });
    // The escapes decode to <b>"eve', the name exactly as it was added.
    Post("/login", "UserID=%3Cb%3E%22eve%27&Password=pw");
    std::string form = Curl(kPages + "/mustchgpswd");
    EXPECT_NE(form.find("value=\"&lt;b&gt;&quot;eve&#39;\""), std::string::npos) << form;
    // As above, the form itself must have no <b> tag for this to tell anything.
    EXPECT_EQ(form.find("<b>"), std::string::npos);
}

TEST_F(OwnPagesTest, WithoutForcedLoginOnlyTheOwnHostsAreServedHere) {
    SetForceLogin(false);
    // SetUp() has logged this client out, so the page comes through because no login is asked for,
    // not because one still stands.
    EXPECT_EQ(Curl(s_origin->Url("/page.html")), "origin page\n");
    // The wording differs from the page that stops a request: here the user came by choice, so it
    // does not say that a login is needed to continue.
    EXPECT_NE(Curl(kPages + "/login").find("Please enter your User ID and Password to login."),
              std::string::npos);
    // A reserved host never reaches a server, whatever the method.
    for (const char* method : {"PUT", "DELETE", "OPTIONS"}) {
        SCOPED_TRACE(method);
        std::string answer = Curl(std::string("-i -X ") + method + " " + kPages + "/x");
        EXPECT_EQ(answer.rfind("HTTP/1.0 404", 0), 0u) << answer;
    }
    // Put back for the tests that follow. The checks above are all EXPECT, so a failure does not
    // skip this line.
    SetForceLogin(true);
}

}  // namespace
