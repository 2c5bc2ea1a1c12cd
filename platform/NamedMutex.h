// Named mutexes as the stop protocol uses them: a name that exists while any process holds it.
// Each is a lock file under paths::LocksDir(), named exactly as the mutex and held with a shared
// flock while a handle is open; it exists while anyone holds it, and a holder that dies lets go.
// A shell makes one with `flock -s "$QUOBREL_ROOT/locks/KillBrackenfold" sleep 10`. Looking and
// creating take turns through a moment's exclusive flock on the lock folder itself.
#pragma once

#include <string>
#include <string_view>

class NamedMutex {
  public:
    NamedMutex() = default;
    // Creates the mutex, or opens it when it exists already (see AlreadyExisted()).
    explicit NamedMutex(std::string_view name);
    ~NamedMutex() { Close(); }
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    explicit operator bool() const { return IsOpen(); }
    // Whether another handle, in this process or another, held it when this one was made.
    bool AlreadyExisted() const { return m_alreadyExisted; }
    // Why the handle could not be made, naming the lock file or its folder.
    const std::string& Error() const { return m_error; }
    void Close();

    // Whether any process holds the mutex now. Creates nothing.
    static bool Exists(std::string_view name);

  private:
    int m_fd = -1;
    bool m_alreadyExisted = false;
    std::string m_error;
};
