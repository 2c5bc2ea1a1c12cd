// The ".Proxies" file: every service class loads and saves whole, older images read field by field,
// and the first start makes the default services.
#include "engine/core/Proxies.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/ProxyEngineHooks.h"
#include "engine/rules/IPMaskList.h"
#include "platform/MemFile.h"
#include "platform/Registry.h"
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
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

// Binary mode keeps the bytes as they are. A file that is missing gives an empty string and no
// error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ProxiesTest : public ::testing::Test {
  protected:
    // Runs once for each test suite and not for each test. The old-schema suite inherits it, so
    // the engine is set up a second time on a root of its own.
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        EngineApp().InitInstance();
        EngineApp().InstallProxyHooks();
        // The computer's addresses go into every image: fixed here, so that images compare.
        ProxyEngineHooks hooks = GetProxyEngineHooks();
        // Changes one hook in a copy of the installed set and puts the set back, so the engine's
        // hooks must have been installed before.
        hooks.hostAddresses = [] { return std::vector<std::string>{"192.168.7.1", "203.0.113.9"}; };
        SetProxyEngineHooks(hooks);
    }
    static void TearDownTestSuite() {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override {
        m_path = EngineApp().DataFile(".Proxies");
        // The list's file and its three companions go, so that no test loads or recovers what an
        // earlier one saved. Most of them do not exist, so the result is not looked at.
        for (const char* suffix : {"", ".Backup", ".Temp", ".Bad"})
            std::remove((m_path + suffix).c_str());
        // With these off a missing file gives an empty list. Otherwise the default services would
        // be added and the counts in the tests would be wrong. The first-start test turns them on
        // again.
        for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
            EngineApp().Settings().SetInt(CEngineSettings::kSettingsSection, flag, 0);
    }

    std::string m_path;
    static TempRoot* s_root;
};
TempRoot* ProxiesTest::s_root = nullptr;

// One record of each class, with settings away from the defaults, comes back the same, and its
// file is written again to the same length (only the records' identities, which each process hands
// out afresh, may differ).
TEST_F(ProxiesTest, EveryServiceClassLoadsAndSavesWhole) {
    {
        // This list ends with its scope, before the file is read back, so what the second list
        // holds can only have come from the file.
        CProxies proxies(m_path, EngineApp().ProxiesEngine());
        std::vector<std::unique_ptr<CProxy>> all;
        all.push_back(std::make_unique<CTCPMapProxy>());
        all.push_back(std::make_unique<CTCPRangeMapProxy>());
        all.push_back(std::make_unique<CUDPMapProxy>());
        all.push_back(std::make_unique<CUDPRangeMapProxy>());
        auto pop3 = std::make_unique<CPOP3Proxy>();
        pop3->m_separator = "%";
        pop3->m_useDefaultServer = 1;
        all.push_back(std::move(pop3));
        auto ftp = std::make_unique<CFTPProxy>();
        ftp->m_userName = "ftpuser";
        ftp->m_password = "secret";
        ftp->m_useEngineUsers = 1;
        all.push_back(std::move(ftp));
        auto socks = std::make_unique<CSocksProxy>();
        socks->m_authMethod = 2;
        socks->m_userName = "sockser";
        socks->m_password = "pw";
        all.push_back(std::move(socks));
        auto telnet = std::make_unique<CTelnetProxy>();
        telnet->m_prompt = "gate>";
        all.push_back(std::move(telnet));
        all.push_back(std::make_unique<CRtspProxy>());
        all.push_back(std::make_unique<CDNSProxy>());
        auto www = std::make_unique<CWWWProxy>();
        www->m_sysAdminText = "Call Pat";
        www->m_ftpUpstreamHost = "ftp-gate";
        // A record inside a list inside the service: the rule has to be written and read with its
        // owner.
        www->m_filterSites.m_rules.push_back(std::make_unique<CFilterSite>());
        www->m_filterSites.m_rules.back()->m_site = "example.org";
        www->m_filterSites.m_rules.back()->m_javaScript = 1;
        all.push_back(std::move(www));
        auto dhcp = std::make_unique<CDHCPProxy>();
        dhcp->m_scopes.push_back(std::make_unique<CDHCPScope>());
        dhcp->m_scopes.back()->m_firstAddress = "192.168.7.10";
        // Two levels deep, a reservation in a scope in the service, so both lists have to keep
        // their place in the file.
        dhcp->m_scopes.back()->m_reservations.push_back(std::make_unique<CDHCPReservation>());
        dhcp->m_scopes.back()->m_reservations.back()->m_clientKey = "00-11-22-33-44-55";
        dhcp->m_globalOptions.Find(15)->m_text = "lan.example";
        dhcp->m_globalOptions.Find(15)->m_hasValue = 1;
        all.push_back(std::move(dhcp));
        for (size_t i = 0; i < all.size(); ++i) {
            // Ports 40000 to 40011, a different one for each service.
            all[i]->m_port = 40000 + static_cast<int32_t>(i);
            all[i]->m_enabled = 0;  // kept, never started
            all[i]->m_logEvents = 1;
            all[i]->m_eventSwitches[3] = 0;
            // Users are limited to one named entry, so the list below matters and has to come back
            // filled.
            all[i]->m_users.m_everyone = 0;
            all[i]->m_users.m_users.AddGroup("pat");
            all[i]->m_ownIpMasksOn = 1;
            // The cast is not checked at run time: it relies on each record carrying the engine's
            // kind of mask list.
            static_cast<CIPMaskList*>(all[i]->m_ipMasks.get())
                ->Add(std::make_unique<CIPMask>("10.1.0.0", "10.1.0.9"));
            // Ownership goes to the list and all[i] is empty afterwards, so every setting has to
            // be made before. Nothing here calls Save(): the file must be written by the time this
            // scope ends.
            ASSERT_TRUE(proxies.AddProxy(std::move(all[i])));
        }
    }
    std::string first = FileBytes(m_path);
    CProxies loaded(m_path, EngineApp().ProxiesEngine());
    // One for each class put in. Stops the test early, since the comparisons below say little
    // about a list that is not whole.
    ASSERT_EQ(loaded.GetCount(), 12u);
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(FileBytes(m_path).size(), first.size());

    std::vector<std::string> classes;
    loaded.ForEach([&](CProxy& proxy) {
        classes.push_back(proxy.GetRuntimeClass()->m_lpszClassName);
        EXPECT_EQ(proxy.m_users.m_users.Contains("pat"), true);
        EXPECT_FALSE(static_cast<CIPMaskList*>(proxy.m_ipMasks.get())->IsAllowed("10.1.0.77"));
        EXPECT_EQ(proxy.m_eventSwitches[3], 0);
    });
    // The services come back in the order they were added, each as its own class and not as the
    // common base.
    EXPECT_EQ(classes, (std::vector<std::string>{"CTCPMapProxy", "CTCPRangeMapProxy", "CUDPMapProxy",
                                                 "CUDPRangeMapProxy", "CPOP3Proxy", "CFTPProxy",
                                                 "CSocksProxy", "CTelnetProxy", "CRtspProxy", "CDNSProxy",
                                                 "CWWWProxy", "CDHCPProxy"}));
    // Looks at settings that only some classes have. The cast gives null for the other records,
    // which are passed over.
    loaded.ForEach([](CProxy& proxy) {
        if (auto* ftp = dynamic_cast<CFTPProxy*>(&proxy)) {
            EXPECT_EQ(ftp->m_password, "secret");
            EXPECT_EQ(ftp->m_useEngineUsers, 1);
        }
        if (auto* www = dynamic_cast<CWWWProxy*>(&proxy)) {
            // The size is asserted before the element is used. A failed assertion leaves only this
            // callback, so the other services are still looked at.
            ASSERT_EQ(www->m_filterSites.m_rules.size(), 1u);
            EXPECT_EQ(www->m_filterSites.m_rules[0]->m_javaScript, 1);
            EXPECT_EQ(www->m_ftpUpstreamHost, "ftp-gate");
        }
        if (auto* dhcp = dynamic_cast<CDHCPProxy*>(&proxy)) {
            ASSERT_EQ(dhcp->m_scopes.size(), 1u);
            EXPECT_EQ(dhcp->m_scopes[0]->m_reservations[0]->m_clientKey, "00-11-22-33-44-55");
            EXPECT_EQ(dhcp->m_globalOptions.Find(15)->m_text, "lan.example");
        }
    });
}

// The record's own fields, in the order the file lays them out.
TEST_F(ProxiesTest, ServiceImageLaysTheFieldsOutInOrder) {
    CTCPMapProxy proxy;
    // The record, its user settings and the two lists inside each write an identity of their own.
    // Fixed and different values show which one stands where.
    proxy.SetId(0x21);
    proxy.m_users.SetId(0x22);
    proxy.m_users.m_users.SetId(0x23);
    proxy.m_users.m_groups.SetId(0x24);
    // A string is a length byte and its characters, so "N" becomes 01 4e. Numbers are four bytes,
    // lowest first, so the port 0x11 becomes 11000000.
    proxy.m_name = "N";
    proxy.m_description = "D";
    proxy.m_port = 0x11;
    proxy.m_lastPort = 0x12;
    proxy.m_bindAddress = "B";
    proxy.m_remoteHost = "H";
    proxy.m_remotePort = 0x13;
    EXPECT_TRUE(ImageIs(ImageOf(proxy),
                        "01000000 21000000 0b000000"  // record base, schema
                        "01 4e 01 44 11000000"        // name, description, port
                        "01000000 01 42 00000000"     // running, bind address, 0
                        "02000000 0200"               // 2, the computer's two addresses
                        "0b 3139322e3136382e372e31 0b 3230332e302e3131332e39"
                        "00000000 60ea0000 00000000"                             // idle time-out
                        "01000000 00000000"                                      // own IP masks
                        "01000000 00000000"                                      // Internet link, log events
                        "01000000 01000000 01000000 01000000 01000000 01000000"  // event switches
                        "01000000 01000000 01000000 01000000 01000000"
                        "12000000 00000000 00000000 01000000"  // last port, SSL both ways, site rules
                        "01000000 22000000 02000000 01000000"  // users and groups: everyone
                        "01000000 23000000 01000000 0000"      // no users
                        "01000000 24000000 01000000 0000"      // no groups
                        "01000000 01000000"
                        "01000000 13000000 01 48"));  // the mapping: schema, port, host
}

// A schema number and what the record must hold after an image of that schema was loaded.
struct OldImage {
    uint32_t schema;
    int32_t usesInternetLink;
    int32_t logEvents;
    std::array<int32_t, 11> switches;
};

// Images of older schemas: what they lack keeps its default.
class ProxyOldSchemaTest : public ProxiesTest, public ::testing::WithParamInterface<OldImage> {};

// Writes by hand what a program of that schema would have stored, loads it with today's code and
// looks at the fields the image lacks. All the switches written are 0, so a 1 in the result can
// only be a default.
TEST_P(ProxyOldSchemaTest, MissingFieldsKeepTheirDefaults) {
    const OldImage& old = GetParam();
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << uint32_t{1} << uint32_t{77} << old.schema << "old"
       << "" << 21 << 1 << "" << 1 << 2;
    // An address that is not this computer's, so that the last check can tell whether the stored
    // list was used.
    ar.WriteStringArray({"10.9.9.9"});
    ar << 1 << 5000 << 0 << uint32_t{1} << int32_t{0};
    // The Internet link setting exists from schema 4 on. An image of schema 3 ends its common part
    // before it.
    if (old.schema > 3) ar << 0;
    if (old.schema > 4) {
        ar << 1;
        // Switch 1 came with schema 11 and switch 6 with schema 6. An image of schema 5 therefore
        // has nine switches and leaves 1 and 6 at their default; one of schema 6 has ten and
        // leaves only 1. The loader has to skip the same places, or every later switch would be
        // read from the wrong one.
        for (size_t i = 0; i < 11; ++i)
            if (!(i == 1 && old.schema <= 10) && !(i == 6 && old.schema <= 5)) ar << 0;
    }
    // Closing writes out what the archive still holds, so it has to come before the bytes are
    // taken.
    ar.Close();
    CProxy proxy;
    // Set against the default before loading. For schema 3 the expected 1 must therefore come from
    // the loader and cannot be left over from the constructor.
    proxy.m_usesInternetLink = 0;
    LoadImage(proxy, file.Bytes());
    EXPECT_EQ(proxy.m_name, "old");
    EXPECT_EQ(proxy.m_idleTimeOut, 5000);
    EXPECT_EQ(proxy.m_usesInternetLink, old.usesInternetLink);
    EXPECT_EQ(proxy.m_logEvents, old.logEvents);
    EXPECT_EQ(proxy.m_eventSwitches, old.switches);
    // A loaded record carries the engine's addresses, never the stored ones.
    EXPECT_EQ(proxy.m_hostAddresses, (std::vector<std::string>{"192.168.7.1", "203.0.113.9"}));
}

INSTANTIATE_TEST_SUITE_P(Schemas, ProxyOldSchemaTest,
                         ::testing::Values(OldImage{3, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                                           OldImage{5, 0, 1, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
                                           OldImage{6, 0, 1, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));

TEST_F(ProxiesTest, LoadingResetsTheRunningState) {
    {
        CProxies proxies(m_path, EngineApp().ProxiesEngine());
        auto proxy = std::make_unique<CTCPMapProxy>();
        proxy->m_enabled = 0;
        // Marked as running when it is added, though nothing was started. A service cannot be
        // running just after its record was read, so the loader must give 0.
        proxy->m_running = 1;
        proxies.AddProxy(std::move(proxy));
    }
    CProxies loaded(m_path, EngineApp().ProxiesEngine());
    loaded.ForEach([](CProxy& proxy) { EXPECT_EQ(proxy.m_running, 0); });
}

TEST_F(ProxiesTest, FirstStartMakesTheDefaultServices) {
    CEngineSettings& settings = EngineApp().Settings();
    // Undoes what SetUp() turned off, so this start counts as the first one.
    for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
        settings.SetInt(CEngineSettings::kSettingsSection, flag, 1);
    // Gives the computer a mail account with an outgoing server and no news server, so that one of
    // the two mappings finds its host and the other does not.
    registry::SetString(Hive::CurrentUser,
                        "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", "SMTP Server",
                        "mail.example");
    // There is no file and the flags are on, so the constructor itself makes the services.
    CProxies proxies(m_path, EngineApp().ProxiesEngine());
    std::vector<std::string> classes, names;
    proxies.ForEach([&](CProxy& proxy) {
        classes.push_back(proxy.GetRuntimeClass()->m_lpszClassName);
        names.push_back(proxy.m_name);
    });
    // DHCP servers follow, one for each LAN address of this computer.
    ASSERT_GE(classes.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(classes.begin(), classes.begin() + 8),
              (std::vector<std::string>{"CTCPMapProxy", "CPOP3Proxy", "CTCPMapProxy", "CFTPProxy",
                                        "CSocksProxy", "CTelnetProxy", "CDNSProxy", "CRtspProxy"}));
    EXPECT_EQ(classes.back(), "CWWWProxy");
    EXPECT_EQ(names[0], "SMTP Proxy Server");
    EXPECT_EQ(names[2], "News Proxy Server");
    proxies.ForEach([](CProxy& proxy) {
        auto* mapping = dynamic_cast<CTCPMapProxy*>(&proxy);
        // The POP3 and FTP classes are kinds of the TCP mapping and get through the cast as well.
        // Only the two plain mappings, mail and news, are to be checked here.
        if (!mapping || mapping->IsKindOf(RUNTIME_CLASS(CPOP3Proxy)) ||
            mapping->IsKindOf(RUNTIME_CLASS(CFTPProxy)))
            return;
        // The mail mapping found its server; the news mapping did not and stays off.
        bool mail = mapping->m_port == 25;
        EXPECT_EQ(mapping->m_remoteHost, mail ? "mail.example" : "");
        EXPECT_EQ(mapping->m_enabled, mail ? 1 : 0);
    });
    // Each flag is cleared once its services are made. If one stayed on, a later start would make
    // them again, even those a user had deleted.
    for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
        EXPECT_FALSE(settings.AutoSetup(flag)) << flag;
    // The default services are already in the file, without a call of Save().
    EXPECT_FALSE(FileBytes(m_path).empty());
}

TEST_F(ProxiesTest, ChangedAndAddedCodesFollowTheClass) {
    struct Case {
        // The owner makes a row movable but not copyable, so the rows are built in place and read
        // by reference.
        std::unique_ptr<CProxy> proxy;
        uint32_t added, changed;
    };
    // In each row but the last the code for a change is the one for an addition plus one. POP3 and
    // FTP are kinds of the TCP mapping and still have codes of their own, so they must not be
    // taken for 79 and 80. The plain base class has no code and gives 0.
    Case cases[] = {{std::make_unique<CSocksProxy>(), 74, 75},
                    {std::make_unique<CFTPProxy>(), 88, 89},
                    {std::make_unique<CPOP3Proxy>(), 85, 86},
                    {std::make_unique<CTelnetProxy>(), 82, 83},
                    {std::make_unique<CTCPMapProxy>(), 79, 80},
                    {std::make_unique<CTCPRangeMapProxy>(), 126, 127},
                    {std::make_unique<CDNSProxy>(), 94, 95},
                    {std::make_unique<CUDPMapProxy>(), 91, 92},
                    {std::make_unique<CUDPRangeMapProxy>(), 129, 130},
                    {std::make_unique<CRtspProxy>(), 111, 112},
                    {std::make_unique<CWWWProxy>(), 132, 133},
                    {std::make_unique<CDHCPProxy>(), 123, 124},
                    {std::make_unique<CProxy>(), 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CProxies::GetAddedCode(*c.proxy), c.added) << c.proxy->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(CProxies::GetChangedCode(*c.proxy), c.changed)
            << c.proxy->GetRuntimeClass()->m_lpszClassName;
    }
}

TEST_F(ProxiesTest, DhcpLeavesItsLeasesOutForAConfigurationProgramAndDropsExpiredOnes) {
    CDHCPProxy dhcp;
    auto lasting = std::make_unique<CDHCPRequest>();
    lasting->m_clientAddress = "192.168.7.20";
    auto expired = std::make_unique<CDHCPRequest>();
    // The lease time is kept in network byte order, as it travels. A lease of 60 s that began an
    // hour ago ended 3540 s ago, so only the other lease may come through.
    expired->m_leaseTime = htonl(60);
    expired->m_leaseStart = CTime::GetCurrentTime() - CTimeSpan(3600);
    dhcp.m_leases.push_back(std::move(lasting));
    dhcp.m_leases.push_back(std::move(expired));

    CDHCPProxy copy;
    LoadImage(copy, ImageOf(dhcp));
    ASSERT_EQ(copy.m_leases.size(), 1u);
    EXPECT_EQ(copy.m_leases[0]->m_clientAddress, "192.168.7.20");

    // The record still holds its leases. The flag only keeps them out of the image, which is what
    // a configuration program gets.
    dhcp.m_sendingToClient = 1;
    CDHCPProxy sent;
    LoadImage(sent, ImageOf(dhcp));
    EXPECT_TRUE(sent.m_leases.empty());
}

// A configuration program's change comes without leases; the clients' addresses must stay granted,
// in the running record and in the file.
TEST_F(ProxiesTest, DhcpKeepsItsLeasesAcrossAChangeFromAConfigurationProgram) {
    {
        CProxies proxies(m_path, EngineApp().ProxiesEngine());
        auto dhcp = std::make_unique<CDHCPProxy>();
        dhcp->m_enabled = 0;  // never started: it would serve this machine's own LAN
        auto lease = std::make_unique<CDHCPRequest>();
        lease->m_clientAddress = "192.168.7.20";
        dhcp->m_leases.push_back(std::move(lease));
        // The object stays where it is when its pointer moves into the list, so this reference is
        // good for as long as the list keeps the record.
        CDHCPProxy& running = *dhcp;
        ASSERT_TRUE(proxies.AddProxy(std::move(dhcp)));

        // Up for this one image only, to make the copy a configuration program would hold.
        running.m_sendingToClient = 1;
        CDHCPProxy received;
        LoadImage(received, ImageOf(running));
        // The change is matched to the running record by its identity, so the copy must carry the
        // same one.
        received.SetId(running.GetId());
        // Taken back before the update. The list saves this record next, and with the flag still
        // up the file would lose the leases.
        running.m_sendingToClient = 0;
        ASSERT_TRUE(received.m_leases.empty());
        received.m_description = "changed";

        CProxy* changed = nullptr;
        ASSERT_TRUE(proxies.UpdateProxy(received, &changed));
        // The running record is changed in place and not replaced, so pointers to it stay good and
        // what the sent copy lacks, here the leases, can be kept.
        ASSERT_EQ(changed, &running);
        EXPECT_EQ(running.m_description, "changed");
        ASSERT_EQ(running.m_leases.size(), 1u);
        EXPECT_EQ(running.m_leases[0]->m_clientAddress, "192.168.7.20");
    }
    // A second list reads the file, which shows that the leases were saved as well as kept in
    // memory.
    CProxies loaded(m_path, EngineApp().ProxiesEngine());
    ASSERT_EQ(loaded.GetCount(), 1u);
    loaded.ForEach([](CProxy& proxy) {
        auto& dhcp = static_cast<CDHCPProxy&>(proxy);
        EXPECT_EQ(dhcp.m_description, "changed");
        ASSERT_EQ(dhcp.m_leases.size(), 1u);
        EXPECT_EQ(dhcp.m_leases[0]->m_clientAddress, "192.168.7.20");
    });
}

// What the DHCP and DNS services tell each other and the users: the host name of a running server's
// live lease, and the DNS proxy a client is sent to.
TEST_F(ProxiesTest, LeaseNamesAndDnsServersComeFromRunningServices) {
    CProxies proxies(m_path, EngineApp().ProxiesEngine());
    auto dhcp = std::make_unique<CDHCPProxy>();
    dhcp->m_enabled = 0;  // never started: it would serve this machine's own LAN
    auto lease = std::make_unique<CDHCPRequest>();
    // The granted address is given in network byte order, while the lookup below takes the plain
    // number: C0 A8 07 14 is 192.168.7.20.
    lease->SetGrantedAddress(inet_addr("192.168.7.20"));
    lease->m_messageType = 3;
    // The length 11 keeps the closing zero byte after the ten letters, as some clients send it.
    // The name that comes out must not have it.
    lease->m_receivedOptions[12] = std::string("pat-laptop\0", 11);
    dhcp->m_leases.push_back(std::move(lease));
    CDHCPProxy& leases = *dhcp;
    ASSERT_TRUE(proxies.AddProxy(std::move(dhcp)));
    const uint32_t leased = 0xC0A80714;  // 192.168.7.20
    EXPECT_EQ(proxies.FindDHCPClient(leased), "") << "a stopped server";
    // Set by hand to pass for a running service. The lookup goes by this flag, and nothing is
    // really started.
    leases.m_running = 1;
    EXPECT_EQ(proxies.FindDHCPClient(leased), "pat-laptop");
    EXPECT_EQ(proxies.FindDHCPClient(leased + 1), "");
    leases.m_leases[0]->m_messageType = 1;
    // The offer is exactly as old as the time it is held, so the limit itself already counts as
    // run out.
    leases.m_leases[0]->m_leaseStart = CTime::GetCurrentTime() - CTimeSpan(CDHCPRequest::kOfferHoldSeconds);
    EXPECT_EQ(proxies.FindDHCPClient(leased), "") << "an offer nobody took up";
    // No service stands behind the flag, so it is taken back before the list is used further.
    leases.m_running = 0;

    auto dns = std::make_unique<CDNSProxy>();
    dns->m_enabled = 0;
    // Bound to one address, so the proxy can only serve clients on the network that address
    // belongs to.
    dns->m_bindMode = CProxy::kBindOwnAddress;
    dns->m_bindAddress = "192.168.7.1";
    CDNSProxy& relay = *dns;
    ASSERT_TRUE(proxies.AddProxy(std::move(dns)));
    EXPECT_EQ(proxies.FindDNSServerFor("192.168.7.20", "255.255.255.0", "192.168.7.1"), "") << "not running";
    relay.m_running = 1;
    EXPECT_EQ(proxies.FindDNSServerFor("192.168.7.20", "255.255.255.0", "192.168.7.1"), "192.168.7.1");
    EXPECT_EQ(proxies.FindDNSServerFor("10.5.0.20", "255.255.0.0", "10.5.0.1"), "") << "another LAN";
    // The bound address is still filled in but no longer counts. The proxy listens everywhere, so
    // the answer is the server's own address on the client's network, the third argument.
    relay.m_bindMode = 0;
    EXPECT_EQ(proxies.FindDNSServerFor("10.5.0.20", "255.255.0.0", "10.5.0.1"), "10.5.0.1")
        << "every address";
    relay.m_running = 0;
}

}  // namespace
