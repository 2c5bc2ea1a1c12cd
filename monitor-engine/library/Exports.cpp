// The library's exported functions, each a call of the one application object.
#include <algorithm>
#include <cstring>

#include "monitor-engine/MonitorEngineApp.h"
#include "monitor-engine/Spindrel.h"

namespace {
// Runs while the library is being loaded, so InitInstance comes before any exported function the
// host can call.
__attribute__((constructor)) void LibraryLoaded() {
    MonitorApp().InitInstance();
}
}  // namespace

extern "C" {

int32_t ZRNInitialize(void) {
    return MonitorApp().Initialize();
}

int32_t ZRNShutDown(void) {
    return MonitorApp().ShutDown();
}

int32_t ZRNPostShutDown(void) {
    return MonitorApp().PostShutDown();
}

void ZRNVersion(char* buffer, size_t size) {
    // A size of 0 must leave here, because size - 1 below would wrap to a huge count.
    if (!buffer || size == 0) return;
    const std::string& version = MonitorApp().GetVersion();
    // One byte is kept for the NUL: size 4 copies three characters, size 1 none.
    size_t n = std::min(version.size(), size - 1);
    memcpy(buffer, version.data(), n);
    buffer[n] = '\0';
}

void ZRNRun(void) {
    MonitorApp().Run();
}

void ZRNStartedAsService(void) {
    MonitorApp().SetStartedAsService();
}
}
