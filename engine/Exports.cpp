// The library's exported functions. The application object checks at load whether another engine
// runs; a Linux library cannot refuse to load, so the exports report that refusal instead.
#include <cstring>
#include <type_traits>

#include "engine/Dalvanto.h"
#include "engine/core/EngineApp.h"

// The host's callbacks and codes pass through unchanged.
static_assert(std::is_same_v<DalvantoCallback, CEngineApp::ReportCallback>);
static_assert(kDalvantoRefused == CEngineApp::kRefused);

namespace {
__attribute__((constructor)) void LibraryLoaded() {
    EngineApp().InitInstance();
}
__attribute__((destructor)) void LibraryUnloaded() {
    EngineApp().ExitInstance();
}
}  // namespace

extern "C" {

int32_t DalvantoInitialize(void) {
    return EngineApp().Initialize();
}

int32_t DalvantoShutDown(void) {
    return EngineApp().ShutDown();
}

int32_t DalvantoPostShutDown(void) {
    return EngineApp().PostShutDown();
}

void DalvantoSetErrorCallback(DalvantoCallback callback) {
    EngineApp().SetErrorCallback(callback);
}

void DalvantoSetStatusCallback(DalvantoCallback callback) {
    EngineApp().SetStatusCallback(callback);
}

void DalvantoVersion(char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const std::string& version = EngineApp().GetFileVersion();
    size_t n = std::min(version.size(), size - 1);
    memcpy(buffer, version.data(), n);
    buffer[n] = '\0';
}

void DalvantoRun(void) {
    EngineApp().Run();
}

void DalvantoStartedAsService(void) {
    EngineApp().SetStartedAsService();
}
}
