// Writes the services file of a fresh state folder ($QUOBREL_ROOT) for the script tests: TCP
// mappings and an HTTP proxy on loopback, each logging its events, before the host starts on it.
// Usage: engine_WriteServices [tcp-map LOCAL:REMOTE[:IDLE_MS]]... [http PORT[:IDLE_MS]]
//        [dns LOCAL:SERVER_ADDRESS:SERVER_PORT]
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "engine/core/ProxyEngineHooks.h"
#include "shared/DNSProxy.h"
#include "shared/TCPMapProxy.h"
#include "shared/WWWProxy.h"

namespace {

void OnLoopback(CProxy& proxy, int port, int idleMs, const std::string& name) {
    proxy.m_name = name;
    proxy.m_port = port;
    proxy.m_bindMode = CProxy::kBindOwnAddress;
    proxy.m_bindAddress = "127.0.0.1";
    proxy.m_usesInternetLink = 0;
    proxy.m_logEvents = 1;
    proxy.m_idleTimeOutOn = idleMs > 0 ? 1 : 0;
    if (idleMs > 0) proxy.m_idleTimeOut = idleMs;
    proxy.m_enabled = 0;  // written, not started here
}

}  // namespace

int main(int argc, char** argv) {
    CEngineApp& app = EngineApp();
    app.InitInstance();
    for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
        app.Settings().SetInt(CEngineSettings::kSettingsSection, flag, 0);
    InstallProxyEngineHooks();
    CProxies proxies(app.DataFile(".Proxies"));
    for (int i = 1; i + 1 < argc; i += 2) {
        int local = 0, remote = 0, idle = 0;
        if (strcmp(argv[i], "tcp-map") == 0 && sscanf(argv[i + 1], "%d:%d:%d", &local, &remote, &idle) >= 2) {
            auto mapping = std::make_unique<CTCPMapProxy>();
            OnLoopback(*mapping, local, idle, std::string("mapping ") + argv[i + 1]);
            mapping->m_remoteHost = "127.0.0.1";
            mapping->m_remotePort = remote;
            proxies.AddProxy(std::move(mapping));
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
        } else {
            fprintf(stderr,
                    "usage: %s [tcp-map LOCAL:REMOTE[:IDLE_MS]]... [http PORT[:IDLE_MS]] "
                    "[dns LOCAL:SERVER_ADDRESS:SERVER_PORT]\n",
                    argv[0]);
            return 2;
        }
    }
    proxies.ForEach([](CProxy& proxy) { proxy.m_enabled = 1; });
    return proxies.Save() ? 0 : 1;
}
