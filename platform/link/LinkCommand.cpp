#include "platform/link/LinkCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

extern char** environ;

namespace {

constexpr size_t kMaxLine = 512;
constexpr int kCancelPollMs = 50;

class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

// The groups of the commands running now. A command must not outlive the process that waits for
// it: a dial left running would bring a link up that nobody hangs up again.
std::mutex g_runningLock;
std::set<pid_t>* g_running = nullptr;

void KillRunningGroups() {
    std::lock_guard lock(g_runningLock);
    for (pid_t group : *g_running)
        kill(-group, SIGKILL);
}

// Spawns under the lock, so that an exit meanwhile waits for the group to be known and kills it.
template <class Spawner>
pid_t SpawnNoted(Spawner spawn) {
    std::lock_guard lock(g_runningLock);
    if (!g_running) {
        g_running = new std::set<pid_t>;  // never freed: the exit handler may run after statics end
        std::atexit(KillRunningGroups);
    }
    pid_t pid = spawn();
    if (pid > 0) g_running->insert(pid);
    return pid;
}

void NoteEnded(pid_t group) {
    std::lock_guard lock(g_runningLock);
    g_running->erase(group);
}

std::vector<std::string> MakeEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : extra)
            replaced = replaced || key == name;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [key, value] : extra)
        env.push_back(key + "=" + value);
    return env;
}

// The shell in its own group, standard input from `in`, output and errors to `out`.
pid_t Spawn(const std::string& command, std::vector<std::string>& env, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    posix_spawnattr_setpgroup(&attr, 0);
    // The engine ignores SIGPIPE; the command gets the usual dispositions back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

void ReadSome(int fd, std::string& output, bool& open) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        size_t room = LinkCommand::kMaxOutput - std::min(output.size(), LinkCommand::kMaxOutput);
        output.append(buffer, std::min(static_cast<size_t>(n), room));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        open = false;
    }
}

}  // namespace

std::string LinkCommandResult::LastLine() const {
    size_t end = output.find_last_not_of("\r\n \t");
    if (end == std::string::npos) return std::string();
    size_t start = output.find_last_of('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = output.substr(start, end + 1 - start);
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    return line;
}

LinkCommandResult LinkCommand::Run(const std::string& command,
                                   const std::vector<std::pair<std::string, std::string>>& environment,
                                   const std::string& input, int timeoutMs, const std::atomic<bool>* cancel) {
    LinkCommandResult result;
    // Input on a socket: a command that never reads it costs us no SIGPIPE (MSG_NOSIGNAL).
    int inPair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) return result;
    Fd inOurs(inPair[0]), inTheirs(inPair[1]);
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    Fd outOurs(outPipe[0]), outTheirs(outPipe[1]);

    std::vector<std::string> env = MakeEnvironment(environment);
    pid_t pid = SpawnNoted([&] { return Spawn(command, env, inTheirs.Get(), outTheirs.Get()); });
    if (pid <= 0) return result;
    result.started = true;
    inTheirs.Reset();
    outTheirs.Reset();
    Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    fcntl(outOurs.Get(), F_SETFL, O_NONBLOCK);

    // The input is small (a password line): the socket's buffer takes it whole.
    if (!input.empty()) send(inOurs.Get(), input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(inOurs.Get(), SHUT_WR);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outputOpen = true;
    bool exited = false;
    while (!exited) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || (cancel && cancel->load())) {
            (left.count() <= 0 ? result.timedOut : result.cancelled) = true;
            kill(-pid, SIGKILL);
            break;
        }
        int wait = static_cast<int>(std::min<int64_t>(left.count(), cancel ? kCancelPollMs : left.count()));
        pollfd fds[2] = {{outOurs.Get(), POLLIN, 0}, {pidFd.Get(), POLLIN, 0}};
        int count = poll(fds + (outputOpen ? 0 : 1), outputOpen ? 2 : 1,
                         pidFd.Get() >= 0 ? wait : std::min(wait, kCancelPollMs));
        if (count < 0 && errno != EINTR) break;
        if (outputOpen && (fds[0].revents & (POLLIN | POLLHUP)))
            ReadSome(outOurs.Get(), result.output, outputOpen);
        if (pidFd.Get() < 0 || (fds[1].revents & POLLIN)) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                exited = true;
                result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
        }
    }
    if (!exited) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    }
    NoteEnded(pid);
    // What the shell printed before it ended; a daemon it left may keep the pipe open, so only
    // what is there now.
    while (outputOpen) {
        pollfd fd = {outOurs.Get(), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) break;
        ReadSome(outOurs.Get(), result.output, outputOpen);
    }
    return result;
}
