// Host program: loads the engine library, reports its texts on standard error, runs it in the
// foreground until SIGTERM, SIGINT or the engine's own stop request.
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
        fprintf(stderr, "Brackenfold: %s\n", CHostProgram::OneLine(text).c_str());
    } else {
        CHostProgram::PrintLine(code == 0 ? std::string("status") : "error " + std::to_string(code), text);
    }
}

class CBrackenfoldHost final : public CHostProgram {
  public:
    CBrackenfoldHost()
        : CHostProgram({"Brackenfold", "brackenfold.service", "KillBrackenfold", "Runs the proxy engine."}) {}

  protected:
    bool Bind(CDynamicLibrary& library) override {
        m_initialize = library.Function<decltype(&DalvantoInitialize)>("DalvantoInitialize");
        m_shutDown = library.Function<decltype(&DalvantoShutDown)>("DalvantoShutDown");
        m_postShutDown = library.Function<decltype(&DalvantoPostShutDown)>("DalvantoPostShutDown");
        auto setError = library.Function<decltype(&DalvantoSetErrorCallback)>("DalvantoSetErrorCallback");
        auto setStatus = library.Function<decltype(&DalvantoSetStatusCallback)>("DalvantoSetStatusCallback");
        m_version = library.Function<decltype(&DalvantoVersion)>("DalvantoVersion");
        m_run = library.Function<decltype(&DalvantoRun)>("DalvantoRun");
        m_startedAsService =
            library.Function<decltype(&DalvantoStartedAsService)>("DalvantoStartedAsService");
        if (!m_initialize || !m_shutDown || !m_postShutDown || !setError || !setStatus || !m_version ||
            !m_run || !m_startedAsService)
            return false;
        setStatus(OnStatus);
        setError(OnError);
        return true;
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

  private:
    decltype(&DalvantoInitialize) m_initialize = nullptr;
    decltype(&DalvantoShutDown) m_shutDown = nullptr;
    decltype(&DalvantoPostShutDown) m_postShutDown = nullptr;
    decltype(&DalvantoVersion) m_version = nullptr;
    decltype(&DalvantoRun) m_run = nullptr;
    decltype(&DalvantoStartedAsService) m_startedAsService = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    CBrackenfoldHost host;
    return host.Main(argc, argv);
}
