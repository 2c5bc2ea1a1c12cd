// Cost of message-loop threads: starts many CWinThreads, each running a thread timer, does one
// posted-message round trip with each, then reports memory and descriptors per thread and the CPU
// the process burns while every thread waits.
// Usage: ThreadBench [threads=2000] [timer ms=3600000] [idle seconds=5]
#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Thread.h"

namespace {

// Both numbers lie above WM_USER, so they cannot collide with WM_TIMER or WM_QUIT, which arrive in
// the same queues.
constexpr UINT WM_PING = WM_USER + 1;
constexpr UINT WM_PONG = WM_USER + 2;

// Atomic because each bench thread adds to it from its own loop while main reads it.
std::atomic<long> g_ticks{0};

class CBenchThread : public CWinThread {
  public:
    CBenchThread(DWORD replyTo, UINT timerMs) : m_replyTo(replyTo), m_timerMs(timerMs) {}
    // A timer without a window posts WM_TIMER to the thread that set it, so it is set here and not
    // in the constructor, which runs on the main thread.
    BOOL InitInstance() override { return SetTimer(0, 0, m_timerMs) != 0; }
    void OnThreadMessage(const MSG& msg) override {
        if (msg.message == WM_PING) ::PostThreadMessage(m_replyTo, WM_PONG, msg.wParam, 0);
        if (msg.message == WM_TIMER) ++g_ticks;
    }

  private:
    DWORD m_replyTo;
    UINT m_timerMs;
};

// The field is passed with its colon, so a longer name cannot match. For "VmRSS:" and a line
// "VmRSS:   5120 kB", atol skips the blanks and stops at the unit, giving 5120. A field that is
// not found gives 0.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

// Skips "." and "..". With descriptors 0, 1 and 2 open, the listing also shows the one opendir
// holds, so 4 entries give 3.
int OpenFds() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n - 1;  // the directory itself
}

// User plus system time of all threads in the process, so the difference of two calls covers the
// main thread too.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    UINT timerMs = argc > 2 ? static_cast<UINT>(std::atol(argv[2])) : 3600000;
    int idleSeconds = argc > 3 ? std::atoi(argv[3]) : 5;

    // Raises the soft descriptor limit to the hard one, which needs no privilege, so that a large
    // thread count is less likely to run out of descriptors.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // the main thread's queue, for the replies
    DWORD self = GetCurrentThreadId();
    // Baselines from before the first thread; the per-thread figures are differences from these.
    long rss0 = StatusKb("VmRSS:"), vsz0 = StatusKb("VmSize:");
    int fds0 = OpenFds();

    auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<CEvent>> ends;
    std::vector<DWORD> ids;
    for (int i = 0; i < count; ++i) {
        auto* thread = new CBenchThread(self, timerMs);
        if (!thread->CreateThread()) {
            std::printf("thread %d could not start\n", i);
            delete thread;
            break;
        }
        // The shared pointer keeps the event valid for the wait at the end, whatever has become of
        // the thread object by then.
        ends.push_back(thread->GetExitEvent());
        ids.push_back(thread->m_nThreadID);
    }
    double startMs = Since(start);

    start = std::chrono::steady_clock::now();
    for (DWORD id : ids)
        PostThreadMessage(id, WM_PING, id, 0);
    size_t pongs = 0;
    // Other messages are taken but not counted; the loop ends once there are as many replies as
    // started threads.
    while (pongs < ids.size() && GetMessage(&msg, 0, 0, 0))
        pongs += msg.message == WM_PONG;
    double roundTripMs = Since(start);

    // Measured only after every thread has answered, so each message loop is known to be running.
    long rss1 = StatusKb("VmRSS:"), vsz1 = StatusKb("VmSize:");
    int fds1 = OpenFds();
    // Ticks from before the idle period are subtracted, as a short timer may already have fired.
    long ticks0 = g_ticks;
    double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    double cpu1 = CpuSeconds();
    long ticks = g_ticks - ticks0;

    start = std::chrono::steady_clock::now();
    // All threads are told to quit before the first wait, so they shut down side by side and the
    // time is for the whole group.
    for (DWORD id : ids)
        PostThreadMessage(id, WM_QUIT, 0, 0);
    for (auto& end : ends)
        end->Lock();
    double stopMs = Since(start);

    double n = static_cast<double>(ids.size());
    std::printf("threads                 %zu (timer %u ms)\n", ids.size(), timerMs);
    // For example, 100 ms for 2000 threads is 100 * 1000 / 2000 = 50 us each.
    std::printf("start                   %.1f ms (%.1f us/thread)\n", startMs, startMs * 1000 / n);
    std::printf("round trips             %.1f ms for all\n", roundTripMs);
    std::printf("RSS / thread            %.1f KiB\n", (rss1 - rss0) / n);
    std::printf("VSZ / thread            %.1f KiB\n", (vsz1 - vsz0) / n);
    std::printf("descriptors / thread    %.2f\n", (fds1 - fds0) / n);
    std::printf("idle CPU                %.3f s over %d s (%.2f%% of one core), %ld timer ticks\n",
                cpu1 - cpu0, idleSeconds, 100 * (cpu1 - cpu0) / idleSeconds, ticks);
    std::printf("stop                    %.1f ms\n", stopMs);
    return 0;
}
