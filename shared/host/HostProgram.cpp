/*
 * Runs one engine from a shared library as a foreground process, or takes its systemd unit out of
 * service. Main reads the whole command line first and then follows one of these two paths.
 * RunEngine blocks the stop signals, loads and binds the library, initializes the engine, hands
 * the signals to a waiting thread, stays in the engine's run function and finally asks for
 * shutdown. That order matters: new threads inherit the signal mask, and the function pointers are
 * null until Bind has set them. Remove drives systemctl through RunCommand instead, and both paths
 * report through Say.
 */
#include "shared/host/HostProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/DynamicLibrary.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Process.h"

extern char** environ;

namespace {

// Each step of a removal waits this long at most: the removal tools wait for the host without limit.
constexpr int kCommandTimeoutMs = 3000;

// Every connection an engine serves holds descriptors: it may open as many as its hard limit allows.
// Returns the limit it has.
rlim_t RaiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        // With a soft limit of 1024 and a hard one of 4096 the result is 4096; when the raise is
        // refused, the result is 1024 again.
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
    }
    return limit.rlim_cur;
}

}  // namespace

// A run of line breaks becomes one blank: in "a\r\nb" the '\r' adds it and the '\n' finds it
// already there, which gives "a b". Leading breaks vanish, and a null text gives an empty line.
std::string CHostProgram::OneLine(const char* text) {
    std::string line;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c != '\n' && *c != '\r') {
            line += *c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    return line;
}

void CHostProgram::PrintLine(const std::string& kind, const char* text) {
    Say("%s: %s", kind.c_str(), OneLine(text).c_str());
}

void CHostProgram::Say(const char* format, ...) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    // The stamp takes 20 characters and a NUL, so it fits.
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &t);
    va_list args;
    va_start(args, format);
    std::string line = stamp + FormatV(format, args) + "\n";
    va_end(args);
    // One write, so that lines of several threads never interleave.
    fputs(line.c_str(), stderr);
}

// Polls the child every 20 ms instead of blocking, so that the timeout can end the wait: with 3000
// ms it sleeps 150 times before it kills. A child that a signal ended gives -1, like one that
// never started. The program name is looked up in PATH.
int CHostProgram::RunCommand(const std::vector<std::string>& argv, int timeoutMs) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    for (int waited = 0;; waited += 20) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (waited >= timeoutMs) {
            kill(pid, SIGKILL);
            // The killed child must still be reaped, or it would stay a zombie while the host
            // runs.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20 * 1000);
    }
}

void CHostProgram::Usage() const {
    const char* name = m_names.program;
    printf(
        "Usage: %s [-service | -uninstall | -removeitall]\n"
        "%s\n"
        "Runs in the foreground until SIGTERM or SIGINT, or until the named mutex \"%s\" appears\n"
        "(for example: flock -s \"$QUOBREL_ROOT/locks/%s\" sleep 5).\n"
        "Status and error texts go to standard error.\n\n"
        "  -service      tell the engine that it runs as a service\n"
        "  -uninstall, -removeitall\n"
        "                stop and disable the systemd unit %s where it is installed and keep\n"
        "                the data files (their folder is named on standard error); no engine starts\n\n"
        "Environment:\n"
        "  QUOBREL_ROOT  folder of all state: registry/, locks/ and the engines' folders;\n"
        "                default /var/lib/quobrel for root, ~/.local/share/quobrel otherwise\n",
        name, m_names.summary, m_names.killMutex, m_names.killMutex, m_names.unit);
}

// Nothing is started or removed until every argument has been accepted, so "-uninstall --help"
// only prints the usage. A removal switch wins over "-service", whatever their order.
int CHostProgram::Main(int argc, char** argv) {
    bool service = false;
    bool remove = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            Usage();
            return 0;
        }
        if (!strcmp(argv[i], "-service") || !strcmp(argv[i], "--service")) {
            service = true;
        } else if (!strcmp(argv[i], "-uninstall") || !strcmp(argv[i], "-removeitall")) {
            remove = true;
        } else {
            Say("%s: unknown argument %s (try --help)", m_names.program, argv[i]);
            return 2;
        }
    }
    return remove ? Remove() : RunEngine(service);
}

// A failed systemctl step is reported but does not stop the removal: the host's own step still
// runs and the result is 0. The two commands together wait about 6 seconds at most.
int CHostProgram::Remove() {
    const char* name = m_names.program;
    // "systemctl cat" succeeds only for a unit that systemd knows.
    if (RunCommand({"systemctl", "cat", m_names.unit}, kCommandTimeoutMs) == 0) {
        int stopped = RunCommand({"systemctl", "disable", "--now", m_names.unit}, kCommandTimeoutMs);
        Say(stopped == 0 ? "%s: systemd unit %s stopped and disabled"
                         : "%s: systemd unit %s could not be stopped and disabled",
            name, m_names.unit);
    } else {
        Say("%s: no systemd unit %s is installed", name, m_names.unit);
    }
    Uninstall();
    Say("%s: data files kept in %s", name, paths::DeliverableDir(name).c_str());
    return 0;
}

// Each export name is the prefix and a common name, such as "Dalvanto" and "Initialize" for
// "DalvantoInitialize". The pointer passed in supplies the function type, so the member
// declarations must agree with the library. Binding stops at the first missing export.
bool CHostProgram::Bind(CDynamicLibrary& library) {
    std::string prefix = m_names.exports;
    auto bind = [&](auto& function, const char* name) {
        function = library.Function<std::remove_reference_t<decltype(function)>>((prefix + name).c_str());
        return function != nullptr;
    };
    return bind(m_initialize, "Initialize") && bind(m_shutDown, "ShutDown") &&
           bind(m_postShutDown, "PostShutDown") && bind(m_version, "Version") && bind(m_run, "Run") &&
           bind(m_startedAsService, "StartedAsService") && BindMore(library);
}

int CHostProgram::RunEngine(bool service) {
    const char* name = m_names.program;
    rlim_t descriptors = RaiseDescriptorLimit();

    // Signals go to one waiting thread, so no engine code runs inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This must come before the library is loaded: threads that it starts inherit the mask. A
    // thread with these signals unblocked could receive one with its default action, which ends
    // the process without a shutdown.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection that the peer has closed then fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    std::string folder = ExecutableFolder();
    std::string file = std::string("lib") + name + ".so";
    CDynamicLibrary library;
    // The library is sought in the lib folder beside the program's own folder, or by its bare name
    // when that folder is unknown. Bind runs only after a successful load.
    if (!library.Load(folder.empty() ? file : folder + "/../lib/" + file) || !Bind(library)) {
        Say("%s: %s", name, library.Error().c_str());
        return 1;
    }
    if (service) m_startedAsService();
    char version[64];
    m_version(version, sizeof version);
    Say("%s engine version %s", name, version);

    if (m_initialize() != 0) return 1;  // the engine has said why
    PrintLine("status", ("Descriptors: up to " + std::to_string(descriptors) + " open at once").c_str());

    // The waiter starts only after initialization, so m_postShutDown is not called on an engine
    // that is still being set up. A signal that arrives earlier stays pending and is taken by
    // sigwait.
    std::thread signalWaiter([this, stopSignals, name] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (sig == SIGTERM || sig == SIGINT) {
            Say("%s: %s received, stopping", name, strsignal(sig));
            m_postShutDown();
        }
    });
    // The run can also end without a signal; joining the waiter would then block the exit.
    signalWaiter.detach();

    // Returns when the engine has been told to stop. The loop below then asks up to 30 times, 100
    // ms apart, so it gives up after about 3 seconds.
    m_run();
    // The engine refuses while a dial is pending, and answers 0 too when a second stop request has
    // already stopped it: ask again for a short while only.
    for (int attempt = 0; attempt < 30 && m_shutDown() == 0; ++attempt)
        usleep(100 * 1000);
    Say("%s: stopped", name);
    return 0;  // the library stays loaded: its threads have ended, its statics end with the process
}
