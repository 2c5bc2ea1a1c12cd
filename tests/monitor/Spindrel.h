// The real monitor engine for the monitor program's tests: Spindrel under its host on a given port
// of this test's network, in the current QUOBREL_ROOT, killed at the end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <cstdlib>
#include <string>

#include "platform/Registry.h"
#include "tests/admin/QtWait.h"

extern char** environ;

namespace {

constexpr const char* kEngineSetup = ".DEFAULT\\Software\\Quobrel Software\\Vantorix Engine\\Setup";

// Spindrel on a free port of this test's network, in the current QUOBREL_ROOT.
class Spindrel {
  public:
    explicit Spindrel(int port) : m_port(port) {
        const char* bin = std::getenv("BUILD_BIN");
        std::string host = std::string(bin ? bin : "build/bin") + "/Spindrel";
        registry::SetDword(Hive::Users, kEngineSetup, "Port", static_cast<uint32_t>(port));
        char* argv[] = {host.data(), nullptr};
        if (posix_spawn(&m_pid, host.c_str(), nullptr, nullptr, argv, environ) != 0) m_pid = 0;
    }
    ~Spindrel() { Stop(); }
    void Stop() {
        if (!m_pid) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    // The host has not ended (a shut-down command ends it).
    bool Running() {
        if (m_pid && waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = 0;
        return m_pid != 0;
    }
    bool Listening() {
        return WaitUntil([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
            return probe.waitForConnected(200);
        });
    }

  private:
    pid_t m_pid = 0;
    int m_port;
};

}  // namespace
