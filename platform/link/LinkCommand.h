// One configured shell command of the link (dial, hang up, status, list), run without a shell
// reading anything we built: the command text is the administrator's, our values travel in the
// environment and on standard input only.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

struct LinkCommandResult {
    bool started = false;    // the shell could be started
    bool timedOut = false;   // killed at its time limit
    bool cancelled = false;  // killed because the caller gave up
    int status = -1;         // exit status; -1 when killed or not started
    int signal = 0;          // the signal that ended the shell
    std::string output;      // standard output and error, at most kMaxOutput bytes
    bool Succeeded() const { return started && !timedOut && !cancelled && status == 0; }
    // The exit status, or 128 + the signal, as shells report a command's end.
    int ShellStatus() const { return status >= 0 ? status : 128 + signal; }
    // The last non-empty output line, at most 512 bytes.
    std::string LastLine() const;
};

class LinkCommand {
  public:
    static constexpr size_t kMaxOutput = 64 * 1024;

    // Runs `command` with /bin/sh -c in a process group of its own, the calling environment plus
    // `environment`, and `input` on standard input. Past `timeoutMs`, or once `cancel` turns true,
    // the whole group is killed, as it is when the process exits meanwhile. Returns when the shell
    // has ended; what it left running in the background (a daemon it started) is not waited for.
    static LinkCommandResult Run(const std::string& command,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 const std::string& input, int timeoutMs,
                                 const std::atomic<bool>* cancel = nullptr);
};
