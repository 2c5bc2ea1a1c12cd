// The real engine for the configuration program's tests: the host program started on a free
// configuration port in the test's own state folder, stopped with SIGTERM.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"

extern char** environ;

class EngineProcess {
  public:
    // Starts the engine in the current QUOBREL_ROOT; Port() is 0 when it did not come up. `wrapper`:
    // the command that runs the host (the host's path is its last argument), none for the host itself.
    explicit EngineProcess(std::vector<std::string> wrapper = {}) {
        const char* bin = std::getenv("BUILD_BIN");
        std::string host = std::string(bin ? bin : "build/bin") + "/Brackenfold";
        m_log = std::string(std::getenv("QUOBREL_ROOT")) + "/engine.log";
        int port = test::FreePortRun(1);
        const std::string engine = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\";
        registry::SetDword(Hive::Users, engine + "Trevallo\\Setup", "Port", static_cast<uint32_t>(port));
        // The HTTP proxy on a port of its own: 80 may be another test's.
        registry::SetDword(Hive::Users, engine + "HTTP\\Setup", "Port",
                           static_cast<uint32_t>(test::FreePortRun(1)));
        // No DNS relayed, streams proxied or DHCP served on this machine's own interfaces.
        for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP"})
            registry::SetDword(Hive::Users, engine + "Settings", flag, 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        wrapper.push_back(host);
        std::vector<char*> argv;
        for (std::string& arg : wrapper)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!m_pid) return;
        std::string listening = "Listening on port " + std::to_string(port) + ".";
        for (int i = 0; i < 300; ++i) {
            if (Slurp(m_log).find(listening) != std::string::npos) {
                m_port = port;
                return;
            }
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~EngineProcess() {
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 200 && waitpid(m_pid, nullptr, WNOHANG) != m_pid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    int Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    std::string Log() const { return Slurp(m_log); }

  private:
    pid_t m_pid = 0;
    int m_port = 0;
    std::string m_log;
};
