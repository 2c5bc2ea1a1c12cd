// What the engines' host programs share: the command line, loading the engine library, stopping on
// SIGTERM and SIGINT, the run and the shutdown, and the removal switches. Each host names its
// library, its systemd unit and its stop mutex, and binds the library's exports.
//
// "-uninstall" and "-removeitall" (run by the removal tools, which wait for them without limit)
// never load the library: they stop and disable the host's systemd unit where it is installed, run
// the host's own removal step, keep the data files and name their folder, and exit 0 within a few
// seconds.
#pragma once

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
    };

    explicit CHostProgram(Names names) : m_names(names) {}
    virtual ~CHostProgram() = default;

    // The whole program: 0 after a clean run or removal, 1 when the engine could not start, 2 for
    // an unknown argument.
    int Main(int argc, char** argv);

    // One report line on standard error: the time, the kind and the text on one line.
    static void PrintLine(const std::string& kind, const char* text);
    // The text with its line breaks made blanks.
    static std::string OneLine(const char* text);
    // Runs a program with its output discarded and waits at most `timeoutMs`; its exit code, or -1
    // when it could not start or was killed for taking too long.
    static int RunCommand(const std::vector<std::string>& argv, int timeoutMs);

  protected:
    const Names& GetNames() const { return m_names; }

    // Binds the library's exports; false when one is missing.
    virtual bool Bind(CDynamicLibrary& library) = 0;
    virtual void StartedAsService() = 0;
    virtual std::string Version() = 0;
    // 0 when the engine runs; anything else means it said why it did not start.
    virtual int32_t Initialize() = 0;
    virtual void Run() = 0;
    virtual int32_t ShutDown() = 0;
    virtual int32_t PostShutDown() = 0;
    // The host's own step of a removal.
    virtual void Uninstall() {}

  private:
    int RunEngine(bool service);
    int Remove();
    void Usage() const;

    Names m_names;
};
