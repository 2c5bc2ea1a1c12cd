// Host program: loads the engine library, reports its texts on standard error, runs it in the
// foreground until SIGTERM, SIGINT or the engine's own stop request.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "engine/Dalvanto.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"

namespace {

// One line per report: texts written for message boxes break their lines.
std::string OneLine(const char* text) {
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

void PrintLine(const std::string& kind, const char* text) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    fprintf(stderr, "%s %s: %s\n", stamp, kind.c_str(), OneLine(text).c_str());
}

void OnStatus(int32_t id, int32_t, const char* text) {
    PrintLine("status " + std::to_string(id), text);
}
// Code 0 tells how things went (a socket listens); the refusal to start is the host's last word.
void OnError(int32_t code, int32_t detail, const char* text) {
    if (code == kDalvantoRefused) {
        fprintf(stderr, "Brackenfold: %s\n", OneLine(text).c_str());
    } else {
        PrintLine(code == 0 ? std::string("status") : "error " + std::to_string(code), text);
    }
}

std::string LibraryPath() {
    std::string dir = ExecutableFolder();
    return dir.empty() ? "libBrackenfold.so" : dir + "/../lib/libBrackenfold.so";
}

void RaiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void Usage() {
    printf(
        "Usage: Brackenfold [-service]\n"
        "Runs the proxy engine in the foreground until SIGTERM or SIGINT, or until the named mutex\n"
        "\"KillBrackenfold\" appears (for example: flock -s \"$QUOBREL_ROOT/locks/KillBrackenfold\" sleep "
        "5).\n"
        "Status and error texts go to standard error.\n\n"
        "  -service   tell the engine that it runs as a service\n\n"
        "Environment:\n"
        "  QUOBREL_ROOT  folder of all state: registry/, locks/ and Brackenfold/ (data, logs, cache);\n"
        "                default /var/lib/quobrel for root, ~/.local/share/quobrel otherwise\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool service = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            Usage();
            return 0;
        }
        if (!strcmp(argv[i], "-service") || !strcmp(argv[i], "--service")) {
            service = true;
        } else {
            fprintf(stderr, "Brackenfold: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    RaiseDescriptorLimit();

    // Signals go to one waiting thread, so no engine code runs inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    CDynamicLibrary library;
    if (!library.Load(LibraryPath())) {
        fprintf(stderr, "Brackenfold: %s\n", library.Error().c_str());
        return 1;
    }
    auto initialize = library.Function<decltype(&DalvantoInitialize)>("DalvantoInitialize");
    auto shutDown = library.Function<decltype(&DalvantoShutDown)>("DalvantoShutDown");
    auto postShutDown = library.Function<decltype(&DalvantoPostShutDown)>("DalvantoPostShutDown");
    auto setError = library.Function<decltype(&DalvantoSetErrorCallback)>("DalvantoSetErrorCallback");
    auto setStatus = library.Function<decltype(&DalvantoSetStatusCallback)>("DalvantoSetStatusCallback");
    auto version = library.Function<decltype(&DalvantoVersion)>("DalvantoVersion");
    auto run = library.Function<decltype(&DalvantoRun)>("DalvantoRun");
    auto startedAsService = library.Function<decltype(&DalvantoStartedAsService)>("DalvantoStartedAsService");
    if (!initialize || !shutDown || !postShutDown || !setError || !setStatus || !version || !run ||
        !startedAsService) {
        fprintf(stderr, "Brackenfold: %s\n", library.Error().c_str());
        return 1;
    }

    setStatus(OnStatus);
    setError(OnError);
    if (service) startedAsService();
    char versionText[64];
    version(versionText, sizeof versionText);
    fprintf(stderr, "Brackenfold engine version %s\n", versionText);

    if (initialize() != 0) return 1;  // the engine has said why

    std::thread signalWaiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (sig == SIGTERM || sig == SIGINT) {
            fprintf(stderr, "Brackenfold: %s received, stopping\n", strsignal(sig));
            postShutDown();
        }
    });
    signalWaiter.detach();

    run();
    // The engine refuses while a dial is pending, and answers 0 too when a second stop request has
    // already stopped it: ask again for a short while only.
    for (int attempt = 0; attempt < 30 && shutDown() == 0; ++attempt)
        usleep(100 * 1000);
    fprintf(stderr, "Brackenfold: stopped\n");
    return 0;  // the library stays loaded: its threads have ended, its statics end with the process
}
