// The server role's addresses, ports, ini and questions, and the OK button's order, on a temporary
// registry; the programs' own changes are not looked at here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client-setup/core/BrowserIni.h"
#include "client-setup/core/BrowserSetup.h"
#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/ProgramPlaces.h"
#include "client-setup/core/ServerRole.h"
#include "client-setup/core/SetupStrings.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/link/SnmpMibReader.h"
#include "tests/client-setup/flow/SetupFakes.h"

namespace {

// Runs the address, port and role logic against real sockets, a temporary registry and a temporary
// program folder. A test seeds ports or the ini, calls a role on a CBrowserSetup, then reads the
// outcome from three places that must agree: the shared state, the engine's keys and
// BFBrowser.ini. Flow() builds a new object per call, so whatever passes from the role's set-up to
// Ok goes through the fixture's state, the registry and the ini. Questions and dialog picks are
// scripted beforehand, and the recorded texts show which were raised. The last test changes the
// owner of a home folder to see which home the run accepts.
uint32_t Address(const char* text) {
    in_addr parsed{};
    inet_pton(AF_INET, text, &parsed);
    return parsed.s_addr;
}

// A computer with loopback, a dial-up link carrying the default route and a LAN card.
class TwoLinkTables : public ILinkTables {
  public:
    bool ReadRoutes(std::vector<RouteRow>& routes) override {
        routes = {{"lan0", Address("192.168.0.0"), Address("255.255.255.0"), 1, 0}, {"ppp0", 0, 0, 3, 0}};
        return true;
    }
    std::vector<CounterRow> ReadCounters() override { return {}; }
    std::vector<AddressRow> ReadAddresses() override {
        // ppp0 stands before lan0 here, so a result with the LAN first has to come from the routes
        // and not from the order of this table.
        return {{"lo", Address("127.0.0.1"), Address("255.0.0.0")},
                {"ppp0", Address("203.0.113.5"), Address("255.255.255.255")},
                {"lan0", Address("192.168.0.1"), Address("255.255.255.0")}};
    }
    uint64_t ReadSpeed(const std::string&) override { return 0; }
};

// A listener on every address of the port, held while it lives.
struct HeldPort {
    // Opened by the member initializer, before the constructor's body binds it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    explicit HeldPort(int port) {
        // The zeroed sin_addr is INADDR_ANY, which is what makes the listener cover every address.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(port));
        // Without SO_REUSEADDR, a port someone else already listens on leaves held false, as does
        // a port below 1024 for a process without the privilege. A test has to assert held before
        // it relies on the port being taken.
        held = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd, 1) == 0;
    }
    ~HeldPort() { ::close(fd); }
    bool held = false;
};

class ServerRoleTest : public ::testing::Test {
  protected:
    CBrowserSetup Flow() { return CBrowserSetup(state, tree.places, prompts, dialogs); }
    // The fallback of -99 tells a missing value from a stored 0, so an expected 0 proves that the
    // value was written.
    int EngineInt(const char* section, const char* name) { return engine_keys::GetInt(section, name, -99); }
    // The questions asked but lftp's (asked where it is installed).
    size_t SetupQuestions() const {
        // The lftp question depends on the machine the test runs on, so counting it would make the
        // expected numbers differ between machines.
        return std::count_if(prompts.texts.begin(), prompts.texts.end(),
                             [](const std::string& text) { return text != setup_text::kConfigureLftp; });
    }

    // Declared first, so the temporary root exists before the other members are built and outlives
    // them.
    SetupTree tree;
    CBrowserSetupState state;
    RecordingPrompts prompts;
    ScriptedDialogs dialogs;
};

TEST(ServerAddresses, LanComesBeforeTheDefaultRoutesInterface) {
    CSnmpMibReader reader(std::make_unique<TwoLinkTables>(), std::make_shared<FakeLinkClock>());
    EXPECT_EQ(server_role::LocalAddresses(reader), (std::vector<std::string>{"192.168.0.1", "203.0.113.5"}));
}

TEST(ServerAddresses, PrivateRanges) {
    for (const char* yes : {"10.0.0.0", "10.255.255.255", "172.16.0.1", "172.31.255.255", "192.168.0.1"})
        EXPECT_TRUE(server_role::IsPrivateAddress(yes)) << yes;
    for (const char* no :
         {"9.255.255.255", "11.0.0.0", "172.15.255.255", "172.32.0.0", "192.169.0.1", "x", ""})
        EXPECT_FALSE(server_role::IsPrivateAddress(no)) << no;
}

TEST(ServerAddresses, ProbeSkipsHeldPortsAndFallsBackToTheFirst) {
    HeldPort first(20913);
    ASSERT_TRUE(first.held);
    EXPECT_EQ(server_role::ProbePort(20913, 20, {"127.0.0.1"}), 20914);
    // An empty address list still notices the holder of 20913, so it does not mean that there is
    // nothing to probe.
    EXPECT_EQ(server_role::ProbePort(20913, 20, {}), 20914);
    HeldPort second(20914);
    // The two ports tried, 20913 and 20914, are both held, so the first comes back although it is
    // taken. A caller cannot read the result as proof of a free port.
    EXPECT_EQ(server_role::ProbePort(20913, 2, {}), 20913);
}

TEST_F(ServerRoleTest, OneAddressStoresFreePortsAndWritesTheIni) {
    // Ports 80 and 913 are where the search starts when nothing is stored; holding both forces a
    // move to 81 and 914.
    HeldPort http(80), config(913);
    ASSERT_TRUE(http.held && config.held);
    state.server = true;
    Flow().SetupServerRole({"198.51.100.2"});
    EXPECT_EQ(EngineInt("HTTP\\Setup", "Port"), 81);
    EXPECT_EQ(EngineInt("Trevallo\\Setup", "Port"), 914);
    // The server's own browsers go through localhost, while the ini below carries the address
    // other computers use.
    EXPECT_EQ(state.ieNewHost, "localhost");
    EXPECT_EQ(state.ieNewPort, 81);
    EXPECT_EQ(state.nsNewPort, 81);
    browser_ini::Values ini = browser_ini::Read(tree.Program("BFBrowser.ini"));
    EXPECT_EQ(ini.server, "198.51.100.2");
    EXPECT_EQ(ini.listenPort, "81");
    EXPECT_EQ(ini.configPort, "914");
    EXPECT_TRUE(prompts.texts.empty());

    // OK names the moved configuration port once.
    state.ieChange = state.nsChange = 1;
    bool hidden = false;
    EXPECT_TRUE(Flow().Ok([&hidden] { hidden = true; }));
    EXPECT_TRUE(hidden);
    // Asserted, since the next line indexes texts. The port's notice has to come before a possible
    // lftp question to be texts[0].
    ASSERT_EQ(SetupQuestions(), 1u);
    EXPECT_EQ(prompts.texts[0], Format(setup_text::kConfigPortMoved, 914));
    EXPECT_EQ(EngineInt("Proxy", "EnableProxy"), 0);
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).server, "198.51.100.2");
}

TEST_F(ServerRoleTest, PresetPortsStay) {
    // Ports already stored are taken as they are: 8080 and 920 reach the state and the ini with no
    // search for others.
    engine_keys::SetInt("HTTP\\Setup", "Port", 8080);
    engine_keys::SetInt("Trevallo\\Setup", "Port", 920);
    state.server = true;
    Flow().SetupServerRole({});
    EXPECT_EQ(state.ieNewPort, 8080);
    EXPECT_EQ(state.configPort, 920);
    EXPECT_TRUE(state.configPortPreset);
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).listenPort, "8080");
}

TEST_F(ServerRoleTest, SeveralAddressesWithoutTheDiskServeLoopback) {
    state.server = true;
    Flow().SetupServerRole({"192.168.0.1", "203.0.113.5"});
    // With buildDisk off the user is not asked to choose between the two addresses. The ini gets
    // loopback and AcceptIP stays empty.
    EXPECT_TRUE(dialogs.offered.empty());
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).server, "127.0.0.1");
    EXPECT_EQ(engine_keys::GetText("HTTP\\Setup", "AcceptIP"), "");
}

TEST_F(ServerRoleTest, PickedPublicAddressIsQuestionedThenBound) {
    // The server an earlier run left in the ini becomes the dialog's preselection.
    browser_ini::Write(tree.Program("BFBrowser.ini"), "Server", "203.0.113.5");
    state.server = state.buildDisk = true;
    // The public pick raises the question, and Yes brings the dialog back for the second, private
    // pick. That is why two offers are expected for one question.
    dialogs.picks = {{"203.0.113.5", false, true}, {"192.168.0.1", false, true}};
    prompts.answers = {CSetupPrompts::kYes};
    Flow().SetupServerRole({"192.168.0.1", "203.0.113.5"});
    ASSERT_EQ(dialogs.offered.size(), 2u);
    EXPECT_EQ(dialogs.preselections[0], "203.0.113.5");
    EXPECT_FALSE(dialogs.binds[0]);
    EXPECT_EQ(prompts.texts, std::vector<std::string>{setup_text::kPickedNotPrivate});
    EXPECT_NE(prompts.texts[0].find("10.255.255.255\n"), std::string::npos);
    EXPECT_NE(prompts.texts[0].find("NOT one\n"), std::string::npos);
    EXPECT_EQ(engine_keys::GetText("HTTP\\Setup", "AcceptIP"), "192.168.0.1");
    EXPECT_EQ(state.ieNewHost, "192.168.0.1");
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).server, "192.168.0.1");
}

TEST_F(ServerRoleTest, AnyAddressTakesTheFirstAndBindsNone) {
    state.server = state.buildDisk = true;
    dialogs.picks = {{"0.0.0.0", true, true}};
    Flow().SetupServerRole({"192.168.0.1", "203.0.113.5"});
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).server, "192.168.0.1");
    EXPECT_EQ(engine_keys::GetText("HTTP\\Setup", "AcceptIP"), "");
    EXPECT_EQ(state.ieNewHost, "localhost");
}

TEST_F(ServerRoleTest, OnePublicAddressWithTheDiskIsWarnedOf) {
    state.server = state.buildDisk = true;
    // No answer is queued, so the warning is met with the fake's default, kNo.
    Flow().SetupServerRole({"203.0.113.5"});
    EXPECT_EQ(prompts.texts, std::vector<std::string>{setup_text::kNotPrivate});
    EXPECT_NE(prompts.texts[0].find("10.0.0.0 - 10.255.255.255\n"), std::string::npos);
}

TEST_F(ServerRoleTest, ClientRoleReadsTheIni) {
    // Written as raw text and not through browser_ini::Write, so the section and key names are
    // checked against the file's real form.
    Spit(tree.Program("BFBrowser.ini"),
         "[Brackenfold]\nServer=198.51.100.2\nListenPort=8081\nConfigPort=914\n");
    Flow().SetupClientRole();
    EXPECT_EQ(state.ieNewHost, "198.51.100.2");
    EXPECT_EQ(state.nsNewHost, "198.51.100.2");
    EXPECT_EQ(state.serverAddress, "198.51.100.2");
    EXPECT_EQ(state.ieNewPort, 8081);
    EXPECT_EQ(state.nsNewPort, 8081);
}

TEST_F(ServerRoleTest, MismatchedBrowsersKeepTheDialogOpen) {
    state.ieNewHost = "a";
    state.nsNewHost = "B";
    EXPECT_FALSE(Flow().Ok([] { FAIL() << "hidden"; }));
    // "A" equals "a" when case is ignored, so the host check passes now and the differing port is
    // what stops Ok.
    state.nsNewHost = "A";
    state.nsNewPort = 81;
    EXPECT_FALSE(Flow().Ok([] { FAIL() << "hidden"; }));
    EXPECT_EQ(prompts.texts, (std::vector<std::string>{setup_text::kHostsDiffer, setup_text::kPortsDiffer}));
    // Both refusals come before anything is stored: even the engine's key has not been created.
    EXPECT_FALSE(registry::KeyExists(Hive::Users, engine_keys::kEngineKey));
}

TEST_F(ServerRoleTest, PortQuestionCancelStaysNoKeepsYesStores) {
    engine_keys::SetInt("HTTP\\Setup", "Port", 8080);
    state.ieNewHost = state.nsNewHost = "10.0.0.1";
    state.ieNewPort = state.nsNewPort = 80;
    prompts.answers = {CSetupPrompts::kCancel};
    EXPECT_FALSE(Flow().Ok([] {}));
    EXPECT_EQ(prompts.texts.back(), Format(setup_text::kPortMismatch, 8080, 80));

    // After the first No the stored 8080 still differs from Firefox's 80, so a second answer is
    // needed.
    prompts.answers = {CSetupPrompts::kNo, CSetupPrompts::kNo};
    EXPECT_TRUE(Flow().Ok([] {}));
    EXPECT_EQ(EngineInt("HTTP\\Setup", "Port"), 8080);

    prompts.answers = {CSetupPrompts::kYes};
    // The texts pile up over the three runs, so the number so far is taken before the last one.
    size_t asked = SetupQuestions();
    EXPECT_TRUE(Flow().Ok([] {}));
    EXPECT_EQ(EngineInt("HTTP\\Setup", "Port"), 80);
    EXPECT_EQ(SetupQuestions(), asked + 1);  // Firefox agrees with the port already stored
    EXPECT_EQ(browser_ini::Read(tree.Program("BFBrowser.ini")).listenPort, "80");
}

TEST(ProgramPlaces, RootNeverWritesUnderAnotherUsersHome) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    SetupTree tree;
    ASSERT_EQ(::chown(tree.places.home.c_str(), 65534, 65534), 0);
    // PlacesOfThisRun works from the environment, so the foreign home is offered through it.
    setenv("HOME", tree.places.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tree.places.home + "/.config").c_str(), 1);
    CSetupPlaces places = PlacesOfThisRun();
    EXPECT_NE(places.home, tree.places.home);
    EXPECT_EQ(places.configHome, places.home + "/.config");
    // The environment is corrected too, so programs started later see the same home. It is also
    // why HOME has to be set again before the second half.
    EXPECT_STREQ(std::getenv("HOME"), places.home.c_str());
    EXPECT_TRUE(places.asRoot);

    ASSERT_EQ(::chown(tree.places.home.c_str(), 0, 0), 0);
    setenv("HOME", tree.places.home.c_str(), 1);
    EXPECT_EQ(PlacesOfThisRun().home, tree.places.home);
}

}  // namespace
