// A shell command run in a process group of its own, so that everything it starts ends with it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace test {

// `sh -c command` as the leader of a new process group; -1 when it could not start.
inline pid_t SpawnShellGroup(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Reaps the child once it ends within the time; false when it is still running.
inline bool ReapWithin(pid_t child, int timeoutMs) {
    int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (ended >= 0) {
        pollfd wait{ended, POLLIN, 0};
        poll(&wait, 1, timeoutMs);
        close(ended);
    }
    return waitpid(child, nullptr, WNOHANG) == child;
}

// Ends the group and reaps its leader. A leader still there after SIGTERM is killed: socat's
// forking UDP server now and then takes a SIGTERM and stays in its loop.
inline void EndShellGroup(pid_t leader) {
    constexpr int kTermGraceMs = 5000;
    if (leader <= 0) return;
    kill(-leader, SIGTERM);
    if (ReapWithin(leader, kTermGraceMs)) return;
    fprintf(stderr, "peer %d outlived SIGTERM for %d ms: killed\n", static_cast<int>(leader), kTermGraceMs);
    kill(-leader, SIGKILL);
    waitpid(leader, nullptr, 0);
}

}  // namespace test
