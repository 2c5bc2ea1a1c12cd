// Stops every running part of the system through the named mutexes each part watches, and waits
// for the proxy engine to go. Shared by the stopall program and the uninstall library.
#pragma once

#include <cstdint>
#include <functional>

// Where the stop takes its time from; tests run it on a clock of their own.
struct StopClock {
    std::function<int64_t()> nowMs;           // a steady count of milliseconds
    std::function<void(int64_t ms)> sleepMs;  // returns once `ms` have passed on that count
};

StopClock SystemClock();

// Holds the kill mutexes of the monitor engine, the monitor program and the configuration program;
// renews the proxy engine's every second while the engine runs (for at most 90 s); waits 3 s more
// for every part to see them; then lets all of them go, so each part can start again.
void StopAllPrograms(const StopClock& clock = SystemClock());
