// For thread tests whose threads hand work to Qt's event loop: Qt's own queue is guarded by a lock
// the race checker cannot see, as Qt is not built with it, so what Qt's library does to its own
// memory is not checked. Our code, and what it hands over, still is. Include once per test program.
#pragma once

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n";
}
