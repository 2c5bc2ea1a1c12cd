// What the engines' host programs share: the command line, loading the engine library, stopping on
// SIGTERM and SIGINT, the run and the shutdown, and the removal switches. Each host names its
// library, its systemd unit, its stop mutex and the prefix of the library's six common exports
// (Initialize, ShutDown, PostShutDown, Version, Run, StartedAsService).
//
// "-uninstall" and "-removeitall" (run by the removal tools, which wait for them without limit)
// never load the library: they stop and disable the host's systemd unit where it is installed, run
// the host's own removal step, keep the data files and name their folder, and exit 0 within a few
// seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDynamicLibrary;

class CHostProgram {
  public:
    struct Names {
        const char* program;    // "Brackenfold": the program, its deliverable folder and its library
        const char* unit;       // "brackenfold.service"
        const char* killMutex;  // "KillBrackenfold"
        const char* summary;    // one line for --help: what the program runs
        const char* exports;    // "Dalvanto": the prefix of the library's exported functions
    };

    explicit CHostProgram(Names names) : m_names(names) {}
    virtual ~CHostProgram() = default;

    // The whole program: 0 after a clean run or removal, 1 when the engine could not start, 2 for
    // an unknown argument.
    int Main(int argc, char** argv);

    // One report line on standard error: the time, the kind and the text on one line.
    static void PrintLine(const std::string& kind, const char* text);
    // Any other line on standard error, after the time like every line the host writes.
    static void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The text with its line breaks made blanks.
    static std::string OneLine(const char* text);
    // Runs a program with its output discarded and waits at most `timeoutMs`; its exit code, or -1
    // when it could not start or was killed for taking too long.
    static int RunCommand(const std::vector<std::string>& argv, int timeoutMs);

  protected:
    const Names& GetNames() const { return m_names; }

    // Binds the exports beyond the common six; false when one is missing.
    virtual bool BindMore(CDynamicLibrary&) { return true; }
    // The host's own step of a removal.
    virtual void Uninstall() {}

  private:
    bool Bind(CDynamicLibrary& library);
    int RunEngine(bool service);
    int Remove();
    void Usage() const;

    Names m_names;
    int32_t (*m_initialize)() = nullptr;
    int32_t (*m_shutDown)() = nullptr;
    int32_t (*m_postShutDown)() = nullptr;
    void (*m_version)(char*, size_t) = nullptr;
    void (*m_run)() = nullptr;
    void (*m_startedAsService)() = nullptr;
};
