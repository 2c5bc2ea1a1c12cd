// A fresh QUOBREL_ROOT for one test: every registry hive, lock and deliverable folder lands in it,
// and it is removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quobrel-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
        setenv("QUOBREL_ROOT", m_path.c_str(), 1);
    }
    ~TempRoot() {
        unsetenv("QUOBREL_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& Path() const { return m_path; }
    // Points QUOBREL_ROOT at `relative` inside the temporary folder.
    std::string Use(const std::string& relative) const {
        std::string root = m_path + "/" + relative;
        setenv("QUOBREL_ROOT", root.c_str(), 1);
        return root;
    }

  private:
    std::string m_path;
};

// A file's bytes, and a file made of bytes.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
