// Host program of the monitor engine: loads the library, runs it in the foreground until SIGTERM,
// SIGINT or the engine's own stop request. Removal also switches connection sharing off.
#include <cstdio>
#include <string>

#include "monitor-engine/MonitorLinks.h"
#include "monitor-engine/Spindrel.h"
#include "platform/DynamicLibrary.h"
#include "shared/host/HostProgram.h"

namespace {

class CSpindrelHost final : public CHostProgram {
  public:
    CSpindrelHost()
        : CHostProgram({"Spindrel", "spindrel.service", "KillSpindrel",
                        "Runs the connection-monitor engine for the monitor programs of the network."}) {}

  protected:
    bool Bind(CDynamicLibrary& library) override {
        m_initialize = library.Function<decltype(&ZRNInitialize)>("ZRNInitialize");
        m_shutDown = library.Function<decltype(&ZRNShutDown)>("ZRNShutDown");
        m_postShutDown = library.Function<decltype(&ZRNPostShutDown)>("ZRNPostShutDown");
        m_version = library.Function<decltype(&ZRNVersion)>("ZRNVersion");
        m_run = library.Function<decltype(&ZRNRun)>("ZRNRun");
        m_startedAsService = library.Function<decltype(&ZRNStartedAsService)>("ZRNStartedAsService");
        return m_initialize && m_shutDown && m_postShutDown && m_version && m_run && m_startedAsService;
    }
    void StartedAsService() override { m_startedAsService(); }
    std::string Version() override {
        char text[64];
        m_version(text, sizeof text);
        return text;
    }
    int32_t Initialize() override { return m_initialize(); }
    void Run() override { m_run(); }
    int32_t ShutDown() override { return m_shutDown(); }
    int32_t PostShutDown() override { return m_postShutDown(); }

    void Uninstall() override {
        std::unique_ptr<ISharingControl> sharing = MonitorLinks::Make().sharing;
        uint32_t result = sharing->Disable();
        if (result == ISharingControl::kNotUsable)
            fprintf(stderr,
                    "Spindrel: connection sharing cannot be controlled on this machine; left as it is\n");
        else
            fprintf(stderr, "Spindrel: connection sharing switched off\n");
    }

  private:
    decltype(&ZRNInitialize) m_initialize = nullptr;
    decltype(&ZRNShutDown) m_shutDown = nullptr;
    decltype(&ZRNPostShutDown) m_postShutDown = nullptr;
    decltype(&ZRNVersion) m_version = nullptr;
    decltype(&ZRNRun) m_run = nullptr;
    decltype(&ZRNStartedAsService) m_startedAsService = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    CSpindrelHost host;
    return host.Main(argc, argv);
}
