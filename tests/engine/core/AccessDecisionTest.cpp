/*
 * Runs IsRequestAllowed over a table of hosts, users and settings, comparing both its verdict and
 * the service log it leaves, then tries sockets and arguments that cannot give a full answer. One
 * connection list serves the whole table, so its record of the machine outlives each row's
 * sockets. The bypass is set through a second socket with the same address, which shows that it
 * belongs to the machine and not to the connection that makes the request.
 */
#include "engine/core/AccessDecision.h"

#include <gtest/gtest.h>

#include "engine/core/ClientConnectionList.h"
#include "shared/records/LogEvent.h"
#include "tests/engine/core/FakeProxiedClient.h"

namespace {

bool BannedExample(const std::string& host, const std::string&) {
    return host.find("banned") != std::string::npos;
}

}  // namespace

TEST(AccessDecision, BannedHostsBypassesAndTheirLogs) {
    struct Case {
        const char* name;
        std::string host;
        std::string user;
        bool hasService;
        bool siteRules;
        bool bypass;
        bool allowed;
        // An empty list is an expectation too: nothing may be logged. With site rules off, for
        // instance, a banned host passes without a line, even when a bypass is set.
        std::vector<ServiceLogLine> log;
    } cases[] = {
        {"empty host", "", "bob", true, true, false, true, {}},
        {"empty host with a bypass", "", "bob", true, true, true, true, {}},
        {"not banned", "www.example.org", "bob", true, true, false, true, {}},
        {"banned",
         "banned.example",
         "bob",
         true,
         true,
         false,
         false,
         {{"192.168.0.7", 9, kLogBannedAccess, "banned.example (bob)"}}},
        {"banned, anonymous",
         "banned.example",
         "",
         true,
         true,
         false,
         false,
         {{"192.168.0.7", 9, kLogBannedAccess, "banned.example"}}},
        {"banned, no service", "banned.example", "bob", false, false, false, false, {}},
        {"banned, site rules off", "banned.example", "bob", true, false, false, true, {}},
        {"banned, bypass",
         "banned.example",
         "bob",
         true,
         true,
         true,
         true,
         {{"192.168.0.7", 9, kLogBypassBannedSite, "banned.example (bob)"}}},
        {"banned, bypass, site rules off", "banned.example", "bob", true, false, true, true, {}},
        {"outside text stays on its line",
         "banned\t.example\r\n",
         "b\tob",
         true,
         true,
         false,
         false,
         {{"192.168.0.7", 9, kLogBannedAccess, "banned .example   (b ob)"}}},
    };
    ClientListHooks hooks;
    // A clock that stands still keeps a bypass from running out, and the machine from going idle,
    // between rows.
    hooks.clock = [] { return int64_t{1'700'000'000'000}; };
    CClientConnectionList clients(300, hooks);
    CDalvantoSocket server;
    for (const Case& c : cases) {
        CFakeProxiedClient client("192.168.0.7", 9);
        client.m_user = c.user;
        client.m_hasService = c.hasService;
        client.m_siteRules = c.siteRules;
        CFakeProxiedClient bypassPage("192.168.0.7");  // another connection of the same machine
        clients.AddConnection(&bypassPage, &server, false);
        // Set to 0 explicitly, since a bypass from the row before would otherwise still hold for
        // this address.
        clients.SetBannedBypass(&bypassPage, c.bypass ? 1 : 0);
        EXPECT_EQ(IsRequestAllowed(&client, c.host, &clients, BannedExample), c.allowed) << c.name;
        EXPECT_EQ(client.Log(), c.log) << c.name;
    }

    CFakeProxiedClient client("192.168.0.7");
    EXPECT_FALSE(IsRequestAllowed(nullptr, "www.example.org", &clients, BannedExample));
    CDalvantoSocket plain;
    // A socket that is not a proxied client is refused like a null one, even for a host that is
    // not banned.
    EXPECT_FALSE(IsRequestAllowed(&plain, "www.example.org", &clients, BannedExample));
    EXPECT_TRUE(IsRequestAllowed(&client, "www.example.org", nullptr, BannedExample));
    EXPECT_TRUE(
        IsRequestAllowed(&client, "banned.example", &clients, {}));  // no rules yet: nothing is banned
}
