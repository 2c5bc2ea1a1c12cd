// Host program: loads the engine library, reports its texts on standard error, runs it in the
// foreground until SIGTERM, SIGINT or the engine's own stop request.
#include <malloc.h>

#include <cstdio>
#include <string>

#include "engine/Dalvanto.h"
#include "platform/DynamicLibrary.h"
#include "shared/host/HostProgram.h"

namespace {

void OnStatus(int32_t id, int32_t, const char* text) {
    CHostProgram::PrintLine("status " + std::to_string(id), text);
}
// Code 0 tells how things went (a socket listens); the refusal to start is the host's last word.
void OnError(int32_t code, int32_t detail, const char* text) {
    if (code == kDalvantoRefused) {
        CHostProgram::Say("Brackenfold: %s", CHostProgram::OneLine(text).c_str());
    } else {
        CHostProgram::PrintLine(code == 0 ? std::string("status") : "error " + std::to_string(code), text);
    }
}

class CBrackenfoldHost final : public CHostProgram {
  public:
    CBrackenfoldHost()
        : CHostProgram({"Brackenfold", "brackenfold.service", "KillBrackenfold", "Runs the proxy engine.",
                        "Dalvanto"}) {}

  protected:
    bool BindMore(CDynamicLibrary& library) override {
        auto setError = library.Function<decltype(&DalvantoSetErrorCallback)>("DalvantoSetErrorCallback");
        auto setStatus = library.Function<decltype(&DalvantoSetStatusCallback)>("DalvantoSetStatusCallback");
        if (!setError || !setStatus) return false;
        setStatus(OnStatus);
        setError(OnError);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Answers pass in pieces kept for a moment (a shared fetch's, a scan's, a page for the
    // prefetcher): the memory they free is kept for the next answer, not handed back to the kernel
    // after each one and faulted in again page by page, which cost a scanned page more than the scan.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    CBrackenfoldHost host;
    return host.Main(argc, argv);
}
