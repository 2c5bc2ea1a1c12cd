// The configuration program's recent-servers list of the File menu, newest first, kept in its
// per-user profile ("Most Recent Servers", values "Server %d" from 1); the monitor program reads it
// for an engine address.
#pragma once

#include <string>
#include <vector>

class CRecentServers {
  public:
    explicit CRecentServers(size_t size);
    // The configuration program's key below the hives.
    static constexpr const char* kProgramKey = "Software\\Quobrel Software\\Brackenfold Trevallo";
    static CRecentServers Load();  // with the size of the program's "Setup"/"MRU Size"

    const std::vector<std::string>& Names() const { return m_names; }
    // Puts the name first (once, compared without case), drops the oldest beyond the size, saves.
    void Add(const std::string& name);
    void Remove(const std::string& name);
    // A new size: the names past it go, from the profile too, so a larger size later does not bring
    // them back.
    void Resize(size_t size);
    // A name as a menu shows it: at most 30 characters wide.
    static std::string MenuText(const std::string& name);

  private:
    void Save() const;
    size_t m_size;
    std::vector<std::string> m_names;
};
