// Host program of the monitor engine: loads the library, runs it in the foreground until SIGTERM,
// SIGINT or the engine's own stop request. Removal also switches connection sharing off.
#include <cstdio>
#include <string>

#include "monitor-engine/MonitorLinks.h"
#include "shared/host/HostProgram.h"

namespace {

class CSpindrelHost final : public CHostProgram {
  public:
    CSpindrelHost()
        : CHostProgram({"Spindrel", "spindrel.service", "KillSpindrel",
                        "Runs the connection-monitor engine for the monitor programs of the network.",
                        "ZRN"}) {}

  protected:
    void Uninstall() override {
        std::unique_ptr<ISharingControl> sharing = MonitorLinks::Make().sharing;
        uint32_t result = sharing->Disable();
        if (result == ISharingControl::kNotUsable)
            Say("Spindrel: connection sharing cannot be controlled on this machine; left as it is");
        else
            Say("Spindrel: connection sharing switched off");
    }
};

}  // namespace

int main(int argc, char** argv) {
    CSpindrelHost host;
    return host.Main(argc, argv);
}
