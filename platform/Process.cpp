/*
 * Launches programs with this process's environment and finds the running executable's folder
 * through /proc/self/exe.
 */
#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    // The pointers borrow from program and args, which outlive the spawn call; the list must end
    // in nullptr.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

std::string ExecutableFolder() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating NUL, so the length comes from n.
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}
