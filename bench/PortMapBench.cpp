// The loads and peers of bench/portmap.sh: a ".Proxies" file with TCP mappings for the engine, small
// servers, and clients that measure new connections per second or hold idle connections (directly, or
// through a SOCKS 5 proxy's CONNECT for bench/socks.sh).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "engine/core/ProxyEngineHooks.h"
#include "shared/records/TCPMapProxy.h"

namespace {

sockaddr_in Address(const char* host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

int Listener(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = Address("127.0.0.1", port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4096) != 0) {
        perror("listen");
        exit(1);
    }
    return fd;
}

// `write-proxies LOCAL:REMOTE_PORT...`: one mapping to 127.0.0.1 per pair, in $QUOBREL_ROOT.
int WriteProxies(int argc, char** argv) {
    CEngineApp& app = EngineApp();
    app.InitInstance();
    for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
        app.Settings().SetInt(CEngineSettings::kSettingsSection, flag, 0);
    app.InstallProxyHooks();
    CProxies proxies(app.DataFile(".Proxies"), app.ProxiesEngine());
    for (int i = 0; i < argc; ++i) {
        auto mapping = std::make_unique<CTCPMapProxy>();
        if (sscanf(argv[i], "%d:%d", &mapping->m_port, &mapping->m_remotePort) != 2) return 2;
        mapping->m_name = std::string("bench ") + argv[i];
        mapping->m_bindMode = CProxy::kBindOwnAddress;
        mapping->m_bindAddress = "127.0.0.1";
        mapping->m_remoteHost = "127.0.0.1";
        mapping->m_enabled = 0;  // written, not started here
        proxies.AddProxy(std::move(mapping));
    }
    proxies.ForEach([](CProxy& proxy) { proxy.m_enabled = 1; });
    return proxies.Save() ? 0 : 1;
}

// What a client sends on each new connection and what the answer server sends back, as a small
// request and answer of an application would be.
constexpr size_t kExchangeBytes = 1024;

// Reads exactly `length` bytes.
bool ReadAll(int fd, char* buffer, size_t length) {
    size_t got = 0;
    ssize_t n;
    while (got < length && (n = read(fd, buffer + got, length - got)) > 0)
        got += static_cast<size_t>(n);
    return got == length;
}

// `answer-server PORT`: every connection's 1 KiB request gets a 1 KiB answer, then it is closed.
int AnswerServer(int port) {
    int listener = Listener(port);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([listener] {
            std::string answer(kExchangeBytes, 'a');
            char request[kExchangeBytes];
            for (;;) {
                int fd = accept(listener, nullptr, nullptr);
                if (fd < 0) continue;
                if (ReadAll(fd, request, sizeof request)) (void)!write(fd, answer.data(), answer.size());
                close(fd);
            }
        });
    for (auto& t : threads)
        t.join();
    return 0;
}

// `hold-server PORT`: accepts every connection and keeps it until its client goes.
int HoldServer(int port) {
    int listener = Listener(port);
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int fd;
            while ((fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0)
                fds.push_back({fd, POLLIN, 0});
        }
        for (size_t i = 1; i < fds.size();) {
            char buffer[256];
            if ((fds[i].revents & (POLLIN | POLLHUP)) && recv(fds[i].fd, buffer, sizeof buffer, 0) <= 0) {
                close(fds[i].fd);
                fds[i] = fds.back();
                fds.pop_back();
            } else {
                ++i;
            }
        }
    }
}

// Asks the SOCKS 5 proxy on `fd` (no authentication) for 127.0.0.1:`port`; true when granted.
bool Socks5Connect(int fd, int port) {
    const char greeting[] = {5, 1, 0};
    char request[] = {5, 1, 0, 1, 127, 0, 0, 1, static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
    char answer[10];
    return write(fd, greeting, 3) == 3 && ReadAll(fd, answer, 2) && answer[0] == 5 && answer[1] == 0 &&
           write(fd, request, sizeof request) == sizeof request && ReadAll(fd, answer, 10) && answer[1] == 0;
}

// Connects to the port, through the SOCKS 5 proxy on it to `socksTo` when that is not 0.
bool Open(int fd, const sockaddr_in& address, int socksTo) {
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           (socksTo == 0 || Socks5Connect(fd, socksTo));
}

// `connect-rate PORT CLIENTS SECONDS [SOCKS_TO]`: clients that each connect, send a 1 KiB request, read
// the 1 KiB answer to its end and close, again and again; prints the connections per second and the
// failed ones.
int ConnectRate(int port, int clients, int seconds, int socksTo) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    sockaddr_in address = Address("127.0.0.1", port);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            std::string request(kExchangeBytes, 'r');
            char buffer[kExchangeBytes + 1];
            while (!stop) {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                bool ok = Open(fd, address, socksTo) &&
                          write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
                size_t got = 0;
                ssize_t n;
                while (ok && got < sizeof buffer && (n = read(fd, buffer + got, sizeof buffer - got)) > 0)
                    got += static_cast<size_t>(n);
                close(fd);
                (ok && got == kExchangeBytes && buffer[0] == 'a' ? done : failed)++;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads)
        t.join();
    printf("%.0f %ld\n", static_cast<double>(done) / seconds, failed.load());
    return 0;
}

// `hold PORT COUNT SECONDS [SOCKS_TO]`: opens COUNT connections, says "held" once all are up, keeps
// them idle for SECONDS, then closes them.
int Hold(int port, int count, int seconds, int socksTo) {
    sockaddr_in address = Address("127.0.0.1", port);
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (!Open(fd, address, socksTo)) {
            perror("connect");
            return 1;
        }
        fds.push_back(fd);
    }
    // Held means each one reached the server: a connection the proxy closed would show EOF here.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int closed = 0;
    for (int fd : fds) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 0) == 1) ++closed;
    }
    printf("held %d\n", count - closed);
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (int fd : fds)
        close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write-proxies") return WriteProxies(argc - 2, argv + 2);
    if (mode == "answer-server" && argc == 3) return AnswerServer(atoi(argv[2]));
    if (mode == "hold-server" && argc == 3) return HoldServer(atoi(argv[2]));
    int socksTo = argc == 6 ? atoi(argv[5]) : 0;
    if (mode == "connect-rate" && (argc == 5 || argc == 6))
        return ConnectRate(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), socksTo);
    if (mode == "hold" && (argc == 5 || argc == 6))
        return Hold(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), socksTo);
    fprintf(stderr,
            "usage: PortMapBench write-proxies LOCAL:REMOTE... | answer-server PORT | hold-server PORT |\n"
            "       connect-rate PORT CLIENTS SECONDS [SOCKS_TO] | hold PORT COUNT SECONDS [SOCKS_TO]\n");
    return 2;
}
