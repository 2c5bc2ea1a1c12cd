// Writes the services file of a fresh state folder ($QUOBREL_ROOT) for the script tests: TCP
// mappings and an HTTP proxy on loopback, each logging its events, before the host starts on it.
// Usage: engine_WriteServices [tcp-map LOCAL:REMOTE[:IDLE_MS[:TLS]]]... (TLS: c to clients, s to servers)
//        [udp-map LOCAL:[REMOTE_ADDRESS:]REMOTE[:IDLE_MS]]... [bind ADDRESS]
// [http PORT[:IDLE_MS]]
//        [dns LOCAL:SERVER_ADDRESS:SERVER_PORT]
//        [socks PORT[:fixed:USER:PASSWORD|:users|:id:USER|:unlogged]]... [banned-site TEXT]...
//        [pop3 PORT:SEPARATOR[:DEFAULT_HOST:DEFAULT_PORT]]... [telnet PORT[:ADDRESS]] [rtsp PORT]
//        [ftp PORT[,sep=C][,user=NAME][,pass=PASSWORD][,users][,ssl]
//             [,default=HOST:PORT][,mask=FIRST-SECOND]]...
//        [dhcp ADDRESS:FIRST:LAST:LEASE_MINUTES] [dhcp-exclude FIRST-LAST]... [dhcp-reserve KEY=ADDRESS]...
//        [dns-on ADDRESS:SERVER_ADDRESS]
// A DHCP service serves the interface holding ADDRESS from one scope (lease 0: unlimited) and sends
// NTP server ADDRESS and domain "lan.test" as its global options; the exclusions and reservations go
// to that scope.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "engine/core/ProxyEngineHooks.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/Sites.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/IPMask.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/RtspProxy.h"
#include "shared/records/Site.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/WWWProxy.h"

namespace {

// The address the services listen on ("bind ADDRESS" changes it for those after it).
std::string g_bindAddress = "127.0.0.1";

// Common ground for the services made here, except the DHCP one. Callers that need something else,
// such as no logging or another address, set it after this call, because it overwrites those
// fields. An idleMs of 0 switches the time-out off and leaves the record's m_idleTimeOut as it
// was.
void OnLoopback(CProxy& proxy, int port, int idleMs, const std::string& name) {
    proxy.m_name = name;
    proxy.m_port = port;
    proxy.m_bindMode = CProxy::kBindOwnAddress;
    proxy.m_bindAddress = g_bindAddress;
    proxy.m_usesInternetLink = 0;
    proxy.m_logEvents = 1;
    proxy.m_idleTimeOutOn = idleMs > 0 ? 1 : 0;
    if (idleMs > 0) proxy.m_idleTimeOut = idleMs;
    proxy.m_enabled = 0;  // written, not started here
}

// PORT[:fixed:USER:PASSWORD|:users|:id:USER|:unlogged]: no authentication, a fixed pair (SOCKS 5), the
// engine's users, or a SOCKS 4 user ID; unlogged: no authentication and no log, as the engine makes
// the service (for benchmarks, which would measure a log line per connection otherwise).
std::unique_ptr<CSocksProxy> MakeSocks(const std::string& arguments) {
    std::vector<std::string> parts;
    // Splits at each colon and keeps empty parts, so "1080:fixed:joe:pw" gives four parts. A
    // password that holds a colon would give five and be refused below.
    for (size_t start = 0;;) {
        size_t colon = arguments.find(':', start);
        // Without a further colon, npos minus start is still a huge count, which substr cuts to
        // the end of the text.
        parts.push_back(arguments.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    auto socks = std::make_unique<CSocksProxy>();
    OnLoopback(*socks, atoi(parts[0].c_str()), 0, "socks " + arguments);
    std::string mode = parts.size() > 1 ? parts[1] : "";
    if (mode == "fixed" && parts.size() == 4) {
        socks->m_authMethod = CSocksProxy::kUserPassword;
        socks->m_userName = parts[2];
        socks->m_password = parts[3];
    } else if (mode == "users") {
        socks->m_useEngineUsers = 1;
    } else if (mode == "id" && parts.size() == 3) {
        socks->m_checkSocks4UserId = 1;
        socks->m_userName = parts[2];
    } else if (mode == "unlogged") {
        socks->m_logEvents = 0;
    } else if (!mode.empty()) {
        // Also reached by a known mode with the wrong number of parts, such as "1080:id". The null
        // result sends main on to its usage message.
        return nullptr;
    }
    return socks;
}

// PORT[,sep=C][,user=NAME][,pass=PASSWORD][,users][,ssl][,default=HOST:PORT][,mask=FIRST-SECOND]: the
// separator, a fixed pair, the engine's users, SSL to servers, a default server and the service's
// own IP mask.
std::unique_ptr<CFTPProxy> MakeFtp(const std::string& arguments) {
    auto ftp = std::make_unique<CFTPProxy>();
    size_t comma = arguments.find(',');
    // Without options comma is npos, so both substr calls take the whole text and the loop below
    // does not run.
    OnLoopback(*ftp, atoi(arguments.substr(0, comma).c_str()), 0, "FTP " + arguments.substr(0, comma));
    while (comma != std::string::npos) {
        size_t next = arguments.find(',', comma + 1);
        // For "2121,sep=@,ssl" the first pass has comma 4 and next 10, so it takes 5 characters,
        // "sep=@". The second finds no further comma, takes the rest, "ssl", and leaves comma at
        // npos, which ends the loop. An option's value therefore cannot hold a comma.
        std::string option = arguments.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
        comma = next;
        // Only the first equals sign splits, so a value may contain more of them. An option
        // without one becomes the key as a whole, with an empty value.
        size_t equals = option.find('=');
        std::string key = option.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
        if (key == "sep") {
            ftp->m_separator = value;
        } else if (key == "user") {
            ftp->m_userName = value;
        } else if (key == "pass") {
            ftp->m_password = value;
        } else if (key == "users") {
            ftp->m_useEngineUsers = 1;
        } else if (key == "ssl") {
            ftp->m_sslToServers = 1;
        } else if (key == "default" && value.find(':') != std::string::npos) {
            // A default without a colon does not get here but falls through to the null result, as
            // does a mask without a hyphen.
            ftp->m_useDefaultServer = 1;
            ftp->m_remoteHost = value.substr(0, value.find(':'));
            ftp->m_remotePort = atoi(value.substr(value.find(':') + 1).c_str());
        } else if (key == "mask" && value.find('-') != std::string::npos) {
            ftp->m_ownIpMasksOn = 1;
            // static_cast makes no check at run time: this relies on the record's mask list really
            // being a CIPMaskList.
            static_cast<CIPMaskList*>(ftp->m_ipMasks.get())
                ->Add(std::make_unique<CIPMask>(value.substr(0, value.find('-')),
                                                value.substr(value.find('-') + 1)));
        } else {
            return nullptr;
        }
    }
    return ftp;
}

}  // namespace

// Builds the DHCP service with exactly one scope, which main later reaches as m_scopes[0]. It does
// not go through OnLoopback, so it sets its own bind address whatever "bind" said, and leaves the
// name and port as the record's constructor made them.
std::unique_ptr<CDHCPProxy> MakeDhcp(const std::string& bind, const std::string& first,
                                     const std::string& last, int minutes) {
    auto dhcp = std::make_unique<CDHCPProxy>();
    dhcp->m_bindMode = CProxy::kBindOwnAddress;
    dhcp->m_bindAddress = bind;
    dhcp->m_usesInternetLink = 0;
    dhcp->m_logEvents = 1;
    dhcp->m_enabled = 0;  // written, not started here
    auto scope = std::make_unique<CDHCPScope>();
    scope->m_name = "test scope";
    scope->m_firstAddress = first;
    scope->m_lastAddress = last;
    scope->m_unlimitedLease = minutes == 0;
    // The lease stays wholly in minutes: 1500 is written as 0 days and 1500 minutes, not as 1 day
    // and 60 minutes.
    scope->m_leaseDays = 0;
    scope->m_leaseMinutes = minutes;
    dhcp->m_scopes.push_back(std::move(scope));
    // 42 and 15 are the standard DHCP option codes for NTP servers and the domain name. Both
    // results are used without a null check, so a new record's global options must already hold
    // these codes.
    CDHCPOption* ntp = dhcp->m_globalOptions.Find(42);
    ntp->m_hasValue = 1;
    // inet_addr gives the address in network byte order. The service's own address doubles as the
    // NTP server.
    ntp->m_addresses = {inet_addr(bind.c_str())};
    CDHCPOption* domain = dhcp->m_globalOptions.Find(15);
    domain->m_hasValue = 1;
    domain->m_text = "lan.test";
    return dhcp;
}

// Prepares the engine, turns each pair of arguments into a service or a banned site, then enables
// and saves the services. Exit code 0 means saved, 1 that saving or adding a site failed, and 2
// that an argument was not understood.
int main(int argc, char** argv) {
    CEngineApp& app = EngineApp();
    app.InitInstance();
    for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
        app.Settings().SetInt(CEngineSettings::kSettingsSection, flag, 0);
    app.InstallProxyHooks();
    CProxies proxies(app.DataFile(".Proxies"), app.ProxiesEngine());
    // Points to the DHCP service made last but does not own it; the list does. It is null until a
    // "dhcp" pair has been read, so "dhcp-exclude" and "dhcp-reserve" must come after one or they
    // end in the usage message.
    CDHCPProxy* dhcp = nullptr;
    // Takes the arguments as keyword and value pairs. A last word without a partner is not looked
    // at.
    for (int i = 1; i + 1 < argc; i += 2) {
        // Set anew for each pair, because sscanf leaves the fields it does not reach untouched.
        // For "8000:9000" idle stays 0 and tls empty, which the branches read as no time-out and
        // no TLS.
        int local = 0, remote = 0, idle = 0;
        char separator[2] = {}, host[64] = {}, tls[4] = {};
        if (strcmp(argv[i], "tcp-map") == 0 &&
            sscanf(argv[i + 1], "%d:%d:%d:%3[cs]", &local, &remote, &idle, tls) >= 2) {
            auto mapping = std::make_unique<CTCPMapProxy>();
            OnLoopback(*mapping, local, idle, std::string("mapping ") + argv[i + 1]);
            mapping->m_remoteHost = "127.0.0.1";
            mapping->m_remotePort = remote;
            mapping->m_sslToClients = strchr(tls, 'c') != nullptr;
            mapping->m_sslToServers = strchr(tls, 's') != nullptr;
            proxies.AddProxy(std::move(mapping));
        } else if (strcmp(argv[i], "udp-map") == 0 &&
                   ((sscanf(argv[i + 1], "%d:%63[0-9.]:%d:%d", &local, host, &remote, &idle) >= 3 &&
                     strchr(host, '.')) ||
                    (host[0] = 0, sscanf(argv[i + 1], "%d:%d:%d", &local, &remote, &idle) >= 2))) {
            // The dot tells the two forms apart. "5000:6000:700" also fits the first pattern, with
            // host "6000" and remote 700, but has no dot there. Host is then cleared and the text
            // read again as remote 6000 and idle 700; without the clearing, "6000" would be taken
            // for the remote address below.
            auto mapping = std::make_unique<CUDPMapProxy>();
            OnLoopback(*mapping, local, idle, std::string("UDP mapping ") + argv[i + 1]);
            // Must follow OnLoopback, which switches logging on.
            mapping->m_logEvents = 0;
            mapping->m_remoteHost = host[0] ? host : "127.0.0.1";
            mapping->m_remotePort = remote;
            proxies.AddProxy(std::move(mapping));
        } else if (strcmp(argv[i], "bind") == 0) {
            g_bindAddress = argv[i + 1];
        } else if (strcmp(argv[i], "http") == 0 && sscanf(argv[i + 1], "%d:%d", &local, &idle) >= 1) {
            auto www = std::make_unique<CWWWProxy>();
            OnLoopback(*www, local, idle, "proxy");
            proxies.AddProxy(std::move(www));
        } else if (char server[64]; strcmp(argv[i], "dns") == 0 &&
                                    sscanf(argv[i + 1], "%d:%63[0-9.]:%d", &local, server, &remote) == 3) {
            auto dns = std::make_unique<CDNSProxy>();
            OnLoopback(*dns, local, 0, "dns");
            dns->m_logEvents = 0;  // as the engine makes it: a log line per question would be measured
            dns->m_remoteHost = server;
            dns->m_remotePort = remote;
            proxies.AddProxy(std::move(dns));
        } else if (strcmp(argv[i], "pop3") == 0 &&
                   sscanf(argv[i + 1], "%d:%c:%63[^:]:%d", &local, separator, host, &remote) >= 2) {
            auto pop3 = std::make_unique<CPOP3Proxy>();
            OnLoopback(*pop3, local, 0, std::string("POP3 ") + std::to_string(local));
            pop3->m_separator = std::string(1, separator[0]);
            // The port decides whether there is a default server. "1100:#" leaves remote at 0, so
            // the host is written empty and the default stays off.
            pop3->m_remoteHost = remote > 0 ? host : "";
            pop3->m_remotePort = remote;
            pop3->m_useDefaultServer = remote > 0 ? 1 : 0;
            proxies.AddProxy(std::move(pop3));
        } else if (strcmp(argv[i], "telnet") == 0 && sscanf(argv[i + 1], "%d:%63s", &local, host) >= 1) {
            auto telnet = std::make_unique<CTelnetProxy>();
            OnLoopback(*telnet, local, 0, "Telnet Proxy Server");
            // Replaces the address that OnLoopback has just set, so it has to come after that
            // call.
            if (host[0]) telnet->m_bindAddress = host;
            proxies.AddProxy(std::move(telnet));
        } else if (strcmp(argv[i], "rtsp") == 0 && sscanf(argv[i + 1], "%d", &local) == 1) {
            auto rtsp = std::make_unique<CRtspProxy>();
            OnLoopback(*rtsp, local, 0, "RTSP Proxy Server");
            proxies.AddProxy(std::move(rtsp));
        } else if (strcmp(argv[i], "socks") == 0 && atoi(argv[i + 1]) > 0 && MakeSocks(argv[i + 1])) {
            // The condition already built one service, only to see whether the text parses, and
            // dropped it. This second one goes into the list. The "ftp" branch works the same way.
            proxies.AddProxy(MakeSocks(argv[i + 1]));
        } else if (char first[32], last[32];
                   strcmp(argv[i], "dhcp") == 0 &&
                   sscanf(argv[i + 1], "%63[0-9.]:%31[0-9.]:%31[0-9.]:%d", host, first, last, &idle) == 4) {
            // Here idle carries the lease in minutes, not a time-out. The variables first and last
            // are declared in this branch's condition and stay in scope for the branches after it,
            // where "dhcp-exclude" fills them again.
            auto made = MakeDhcp(host, first, last, idle);
            // Has to be taken before the move, which leaves made empty.
            dhcp = made.get();
            proxies.AddProxy(std::move(made));
        } else if (strcmp(argv[i], "dhcp-exclude") == 0 && dhcp &&
                   sscanf(argv[i + 1], "%31[0-9.]-%31[0-9.]", first, last) == 2) {
            static_cast<CIPMaskList*>(dhcp->m_scopes[0]->m_exclusions.get())
                ->Add(std::make_unique<CIPMask>(first, last));
        } else if (const char* equals = strchr(argv[i + 1], '=');
                   strcmp(argv[i], "dhcp-reserve") == 0 && dhcp && equals) {
            auto reservation = std::make_unique<CDHCPReservation>();
            reservation->m_clientKey.assign(argv[i + 1], static_cast<size_t>(equals - argv[i + 1]));
            reservation->m_address = equals + 1;
            dhcp->m_scopes[0]->m_reservations.push_back(std::move(reservation));
        } else if (char server[64]; strcmp(argv[i], "dns-on") == 0 &&
                                    sscanf(argv[i + 1], "%63[0-9.]:%63[0-9.]", host, server) == 2) {
            auto dns = std::make_unique<CDNSProxy>();
            // Unlike "dns", this form takes no ports: it listens on the standard DNS port 53 of
            // the given address and asks the server on 53 too. Logging stays on.
            OnLoopback(*dns, 53, 0, "dns");
            dns->m_bindAddress = host;
            dns->m_remoteHost = server;
            dns->m_remotePort = 53;
            proxies.AddProxy(std::move(dns));
        } else if (strcmp(argv[i], "ftp") == 0 && atoi(argv[i + 1]) > 0 && MakeFtp(argv[i + 1])) {
            proxies.AddProxy(MakeFtp(argv[i + 1]));
        } else if (strcmp(argv[i], "banned-site") == 0) {
            // Banned wherever the text appears in a host or URL.
            CSites sites(app.DataFile(".Sites"), nullptr);
            auto site = std::make_unique<CSite>();
            site->m_name = site->m_address = argv[i + 1];
            site->m_banned = site->m_banByString = 1;
            // The sites list is opened anew for each such pair. A failed Add ends the program
            // before the services are saved.
            if (!sites.Add(std::move(site))) return 1;
        } else {
            // Reached by an unknown keyword as well as by a known one whose value does not parse.
            // It returns before the Save below.
            fprintf(stderr,
                    "usage: %s [tcp-map LOCAL:REMOTE[:IDLE_MS[:c|s|cs]]]... [http PORT[:IDLE_MS]] "
                    "[dns LOCAL:SERVER_ADDRESS:SERVER_PORT] [socks "
                    "PORT[:fixed:USER:PASSWORD|:users|:id:USER|:unlogged]] "
                    "[banned-site TEXT] [pop3 PORT:SEP[:HOST:PORT]]... [telnet PORT[:ADDRESS]] [rtsp PORT] "
                    "[dhcp ADDRESS:FIRST:LAST:LEASE_MINUTES] [dhcp-exclude FIRST-LAST] [dhcp-reserve "
                    "KEY=ADDRESS] "
                    "[dns-on ADDRESS:SERVER] "
                    "[ftp "
                    "PORT[,sep=C][,user=NAME][,pass=PASSWORD][,users][,ssl][,default=HOST:PORT][,mask=FIRST-"
                    "SECOND]]\n",
                    argv[0]);
            return 2;
        }
    }
    // OnLoopback and MakeDhcp left the services disabled while they were added. They are switched
    // on after the last AddProxy and before Save, so that the file holds them as enabled for the
    // host that starts on it.
    proxies.ForEach([](CProxy& proxy) { proxy.m_enabled = 1; });
    return proxies.Save() ? 0 : 1;
}
