// Test peers for the socket core: socat processes listening on free loopback ports, and helpers
// that keep the test thread's messages flowing while a condition is awaited.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Time.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/ShellGroup.h"

extern char** environ;

using test::FreePort;

// Handles the calling thread's messages until `done` holds or the time runs out.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            RouteMessage(msg);
        if (done()) return true;
        DWORD waited = TicksSince(start);
        if (waited >= timeoutMs) return false;
        MsgWaitForEvents(nullptr, 0, timeoutMs - waited);
    }
}

inline void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Raises the descriptor limit to the hard limit; returns the new soft limit.
inline rlim_t RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// `socat TCP-LISTEN:<free port>,bind=127.0.0.1,reuseaddr<options> <address>`, optionally piped into a
// shell pipeline (`socat -u ... STDOUT | <pipeline>`); the constructor returns once socat listens.
class CSocatPeer {
  public:
    explicit CSocatPeer(const std::string& address, const std::string& listenOptions = "",
                        const std::string& pipeline = "")
        : m_port(FreePort()),
          m_log(std::filesystem::temp_directory_path() /
                ("socat-" + std::to_string(getpid()) + "-" + std::to_string(m_port) + ".log")) {
        std::string command = "exec socat -d -d -t 0.1 -lf '" + m_log.string() + "' ";
        if (!pipeline.empty()) command = "socat -u -d -d -lf '" + m_log.string() + "' ";
        command += "'TCP-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr" + listenOptions +
                   "' '" + address + "'";
        if (!pipeline.empty()) command += " | " + pipeline;
        m_pid = test::SpawnShellGroup(command);
        for (int i = 0; i < 500 && m_pid > 0 && !Listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~CSocatPeer() {
        test::EndShellGroup(m_pid);
        std::filesystem::remove(m_log);
    }
    CSocatPeer(const CSocatPeer&) = delete;
    CSocatPeer& operator=(const CSocatPeer&) = delete;

    int Port() const { return m_port; }
    bool Listening() const { return m_pid > 0 && Log().find("listening on") != std::string::npos; }
    // Waits for the peer (the whole pipeline) to end by itself; true when it did.
    bool WaitExit(DWORD timeoutMs) {
        for (DWORD waited = 0; m_pid > 0 && waited < timeoutMs; waited += 10) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_pid <= 0;
    }

  private:
    std::string Log() const {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t m_pid = -1;
    int m_port;
    std::filesystem::path m_log;
};
