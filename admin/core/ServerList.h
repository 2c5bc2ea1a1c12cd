// The engines the administrator logs in to, oldest first: the last entry names the engine of the
// current or next connection. Kept in the program's "Servers" section with scrambled passwords.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CServerEntry {
    std::string name;
    int32_t port = 913;
    std::string userId;
    std::string password;  // plain in memory, scrambled in the registry
};

class CServerList {
  public:
    static constexpr int32_t kDefaultPort = 913;
    // The login dialog offers at most this many.
    static constexpr size_t kMaxEntries = 10;

    // A list never stored is one entry: "localhost", 913. With `localHost` the last local entry
    // ("localhost" or "127.0.0.1") moves to the end and the list is saved; without one a "localhost"
    // entry is appended (not saved).
    static CServerList Load(bool localHost = false);
    void Save() const;

    const std::vector<CServerEntry>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    // The last entry's values; 913 and empty texts when the list is empty.
    int32_t LastPort() const;
    std::string LastName() const;
    std::string LastUserId() const;
    std::string LastPassword() const;

    // What the login dialog's OK does: the entry of the same name (compared exactly) goes, the chosen
    // server is appended (its password only when remembered), the oldest beyond kMaxEntries are dropped
    // and the list is saved. True when no entry of that name was there before.
    bool Choose(const CServerEntry& chosen, bool rememberPassword);
    // Undoes a Choose that added its entry, for a connection attempt that was abandoned: removes the
    // newest entry when it carries `name`, and saves. An entry the attempt did not add stays.
    void ForgetAdded(const std::string& name);
    // Moves the entry of that name (compared without case) to the end and saves; false when none.
    bool MoveToEnd(const std::string& name);

  private:
    std::vector<CServerEntry> m_entries;
};
