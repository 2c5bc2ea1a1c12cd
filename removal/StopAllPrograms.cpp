#include "removal/StopAllPrograms.h"

#include <chrono>
#include <thread>

#include "platform/NamedMutex.h"

namespace {

constexpr char kEngineMutex[] = "BrackenfoldEngineApp";
constexpr char kEngineKill[] = "KillBrackenfold";
constexpr int64_t kRenewMs = 1000;
constexpr int64_t kLastRenewalBeforeMs = 90000;
constexpr int64_t kSettleMs = 3000;

}  // namespace

StopClock SystemClock() {
    return {[] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            },
            [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
}

void StopAllPrograms(const StopClock& clock) {
    const int64_t start = clock.nowMs();
    // One that cannot be made is simply not held: the stop goes on for the others.
    NamedMutex monitorEngine("KillSpindrel");
    NamedMutex monitor("KillSpindrelMonitor");
    NamedMutex configuration("KillBrackenfoldTrevallo");
    // The engine looks for its kill mutex on a timer: a fresh one each second meets every tick.
    NamedMutex engine;
    do {
        if (!NamedMutex::Exists(kEngineMutex)) break;
        engine.Close();
        engine = NamedMutex(kEngineKill);
        clock.sleepMs(kRenewMs);
    } while (clock.nowMs() - start < kLastRenewalBeforeMs);
    clock.sleepMs(kSettleMs);
    engine.Close();
    monitor.Close();
    monitorEngine.Close();
    configuration.Close();
}
