// A shell command run in a process group of its own, so that everything it starts ends with it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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

// Ends the group and reaps its leader.
inline void EndShellGroup(pid_t leader) {
    if (leader <= 0) return;
    kill(-leader, SIGTERM);
    waitpid(leader, nullptr, 0);
}

}  // namespace test
