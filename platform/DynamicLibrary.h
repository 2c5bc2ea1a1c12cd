// Loading a shared library and finding its exported functions, for the host programs.
#pragma once

#include <string>

class CDynamicLibrary {
  public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    bool Load(const std::string& path);  // false with Error() set
    void* Symbol(const char* name);      // nullptr with Error() set
    template <typename F>
    F Function(const char* name) {
        return reinterpret_cast<F>(Symbol(name));
    }
    // Never called while the library's threads may still run; hosts keep it loaded until exit.
    void Unload();
    const std::string& Error() const { return m_error; }

  private:
    void* m_handle = nullptr;
    std::string m_error;
};
