// The engine in this test process, on a thread of its own as a host runs it, with its state in a
// temporary folder and none of the default services; and real peer programs for it to serve.
// Include in one test file per executable.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "engine/rules/Users.h"
#include "platform/MessageLoop.h"
#include "platform/Window.h"
#include "shared/records/MapProxy.h"
#include "shared/records/User.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/ShellGroup.h"
#include "tests/platform/TempRoot.h"

extern char** environ;

namespace test {

// Whether a TCP socket listens on the port, or a UDP socket is bound to it (read from the kernel's
// tables, so that a server that serves a single connection is not used up by the look).
inline bool IsListening(int port, int type = SOCK_STREAM) {
    std::ifstream table(type == SOCK_STREAM ? "/proc/net/tcp" : "/proc/net/udp");
    const char* listening = type == SOCK_STREAM ? "0A" : "07";
    std::string line;
    char wanted[8];
    snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == listening && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return true;
    }
    return false;
}
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// What a shell command prints, and its exit status.
struct CommandResult {
    int status = -1;
    std::string output;
};
inline CommandResult Run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A peer program (`sh -c command`) in a process group of its own, ended with the object.
class CPeer {
  public:
    explicit CPeer(const std::string& command) : m_pid(SpawnShellGroup(command)) {}
    ~CPeer() { EndShellGroup(m_pid); }
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // The exit status once the peer ended by itself within the time; -1 otherwise.
    int WaitExit(int timeoutMs) {
        for (int waited = 0; m_pid > 0 && waited <= timeoutMs; waited += 10) {
            int status;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Until the peer listens on the port, as long as it runs: how soon a loaded machine starts a
    // program is no part of any test (a minute guards against a peer that hangs).
    bool WaitListening(int port, int type = SOCK_STREAM) {
        for (int waited = 0; waited < 60000; waited += 10) {
            if (IsListening(port, type)) return true;
            if (m_pid <= 0 || waitpid(m_pid, nullptr, WNOHANG) == m_pid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    pid_t m_pid = -1;
};

inline size_t CountEntries(const char* folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}
inline size_t ThreadCount() {
    return CountEntries("/proc/self/task");
}
inline size_t DescriptorCount() {
    return CountEntries("/proc/self/fd");
}

inline void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The engine, started with an empty service list; tests add services while it runs.
class CEngineUnderTest {
  public:
    // `root`: a state folder of the caller's that outlives the engine (a restart uses it again);
    // empty for a temporary one.
    explicit CEngineUnderTest(const std::string& root = {}) {
        if (!root.empty()) setenv("QUOBREL_ROOT", root.c_str(), 1);
        RaiseDescriptorLimit();
        signal(SIGPIPE, SIG_IGN);
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        m_thread = std::thread([this, &ready] { Main(ready); });
        started.wait();
    }
    ~CEngineUnderTest() {
        EngineApp().PostShutDown();
        m_thread.join();
    }
    CEngineUnderTest(const CEngineUnderTest&) = delete;
    CEngineUnderTest& operator=(const CEngineUnderTest&) = delete;

    // Runs `fn` on the engine's main thread, where services start and stop.
    void OnEngineThread(const std::function<void()>& fn) {
        SendMessage(m_tasks.m_hWnd, kRunTask, 0, reinterpret_cast<LPARAM>(&fn));
    }
    // Adds and starts the service; the pointer stays valid while the engine runs it.
    CProxy* Add(std::unique_ptr<CProxy> proxy) {
        CProxy* added = proxy.get();
        OnEngineThread([&] { EngineApp().Proxies()->AddProxy(std::move(proxy)); });
        return added;
    }
    void Remove(CProxy* proxy) {
        OnEngineThread([&] {
            uint32_t id;
            EngineApp().Proxies()->RemoveProxy(*proxy, id);
        });
    }

    // A user that every connection from `address` is taken to be.
    void AddAssumedUser(const std::string& name, const std::string& address) {
        auto user = std::make_unique<CUser>();
        user->m_userId = name;
        auto assume = std::make_unique<CUserAssume>();
        assume->m_machine = address;
        user->m_assumes.push_back(std::move(assume));
        EngineApp().Users()->Add(std::move(user), false);
    }
    uint64_t UserCount(const std::string& name, CUser::AccountingItem item) {
        CUsers* users = EngineApp().Users();
        CSingleLock lock(&users->GetLock(), TRUE);
        CUser* user = users->Find(name);
        return user ? user->m_accounting[item].m_amount : 0;
    }

    const TempRoot& Root() const { return m_root; }
    // What the engine reported to its host so far: "code detail text".
    std::vector<std::string> ReportedErrors() const {
        std::lock_guard lock(ErrorLock());
        return Errors();
    }

  private:
    static constexpr UINT kRunTask = WM_USER + 77;

    class CTaskWindow : public CWnd {
      public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message != kRunTask) return CWnd::WindowProc(message, wParam, lParam);
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return 0;
        }
    };

    static void PrintError(int32_t code, int32_t detail, const char* text) {
        if (getenv("ENGINE_TEST_VERBOSE")) fprintf(stderr, "engine %d (%d): %s\n", code, detail, text);
        std::lock_guard lock(ErrorLock());
        Errors().push_back(std::to_string(code) + " " + std::to_string(detail) + " " + text);
    }
    static std::mutex& ErrorLock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> errors;
        return errors;
    }

    void Main(std::promise<void>& ready) {
        CEngineApp& app = EngineApp();
        app.SetErrorCallback(PrintError);
        app.InitInstance();
        for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
            app.Settings().SetInt(CEngineSettings::kSettingsSection, flag, 0);
        app.Settings().SetInt(CEngineSettings::kConfigSection, "Port", FreePort());
        m_tasks.CreateMessageWindow("engine test tasks");
        app.Initialize();
        ready.set_value();
        app.Run();
        app.ShutDown();
        m_tasks.DestroyWindow();
    }

    TempRoot m_root;
    CTaskWindow m_tasks;
    std::thread m_thread;
};

// Tests that share one engine; connections from 127.0.0.1 are booked to kUser.
class CEngineSuite : public ::testing::Test {
  protected:
    static constexpr const char* kUser = "tester";

    static void SetUpTestSuite() {
        s_engine = new CEngineUnderTest;
        s_engine->AddAssumedUser(kUser, "127.0.0.1");
    }
    static void TearDownTestSuite() {
        delete s_engine;
        s_engine = nullptr;
    }
    static uint64_t Booked(CUser::AccountingItem item) { return s_engine->UserCount(kUser, item); }
    // A mapping from the local port on 127.0.0.1 to the remote port on 127.0.0.1.
    template <class Mapping>
    static std::unique_ptr<Mapping> LoopbackMapping(int localPort, int remotePort) {
        auto mapping = std::make_unique<Mapping>();
        mapping->m_name = "map " + std::to_string(localPort);
        mapping->m_port = localPort;
        mapping->m_bindMode = CProxy::kBindOwnAddress;
        mapping->m_bindAddress = "127.0.0.1";
        mapping->m_remoteHost = "127.0.0.1";
        mapping->m_remotePort = remotePort;
        return mapping;
    }

    inline static CEngineUnderTest* s_engine = nullptr;
};

// Answers every datagram to its sender, in the order they came (each `delayMs` after it came, as
// a slow server would), and counts them.
class CUdpEcho {
  public:
    explicit CUdpEcho(int delayMs = 0) : m_socket(BindLoopback(SOCK_DGRAM, m_port)), m_delay(delayMs) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~CUdpEcho() {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    int Port() const { return m_port; }
    int Received() const { return m_received.load(); }

  private:
    struct Answer {
        std::chrono::steady_clock::time_point due;
        std::string data;
        sockaddr_in to;
    };

    void Serve() {
        pollfd wait{m_socket, POLLIN, 0};
        std::deque<Answer> waiting;
        while (!m_stop) {
            auto now = std::chrono::steady_clock::now();
            for (; !waiting.empty() && waiting.front().due <= now; waiting.pop_front())
                sendto(m_socket, waiting.front().data.data(), waiting.front().data.size(), 0,
                       reinterpret_cast<const sockaddr*>(&waiting.front().to), sizeof(sockaddr_in));
            if (poll(&wait, 1, waiting.empty() ? 50 : 5) <= 0) continue;
            char buffer[65536];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n =
                recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) continue;
            ++m_received;
            waiting.push_back({std::chrono::steady_clock::now() + m_delay,
                               std::string(buffer, static_cast<size_t>(n)), from});
        }
    }

    int m_port = 0;
    int m_socket;
    const std::chrono::milliseconds m_delay;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_received{0};
    std::thread m_thread;
};

// A UDP socket connected to a port on 127.0.0.1.
class CUdpClient {
  public:
    explicit CUdpClient(int port) : m_fd(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~CUdpClient() { close(m_fd); }
    CUdpClient(const CUdpClient&) = delete;
    CUdpClient& operator=(const CUdpClient&) = delete;

    bool Send(const std::string& data) {
        return send(m_fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size());
    }
    // The next datagram within the time; empty when none came.
    std::string Next(int timeoutMs = 5000) {
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) <= 0) return "";
        std::string buffer(65536, '\0');
        ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }

  private:
    int m_fd;
};

}  // namespace test
