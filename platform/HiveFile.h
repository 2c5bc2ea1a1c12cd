// One registry hive kept in an SQLite database file. Keys are rows naming their parent (the root is
// key 0), values belong to a key; names compare case-insensitively and keep their case.
// Every database failure throws HiveError naming the file; the registry functions catch it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

struct sqlite3;

class HiveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HiveFile {
  public:
    using KeyId = int64_t;
    static constexpr KeyId kRoot = 0;

    // An empty hive in memory, for reading a hive that has no file yet.
    static constexpr const char* kEmpty = ":memory:";

    // Opens or creates the file and its tables; waits for other writers rather than failing.
    explicit HiveFile(const std::string& file);
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    const std::string& File() const { return m_file; }
    // Whether `file` is still the file this connection opened (not replaced or deleted since).
    bool IsSameFile(const std::string& file) const;
    // Forgets the connection without closing it: a child process must not close its parent's.
    void Abandon() { m_db = nullptr; }

    // Reads see one state of the file; writes hold the write lock from the start, so two processes
    // never both read, then fail to upgrade.
    class Transaction {
      public:
        Transaction(HiveFile& hive, bool write);
        ~Transaction();  // rolls back unless committed
        void Commit();

      private:
        HiveFile& m_hive;
        bool m_open = true;
    };

    std::optional<KeyId> FindKey(const std::vector<std::string>& names);
    KeyId MakeKey(const std::vector<std::string>& names);  // every missing key
    std::optional<RegValue> Value(KeyId key, std::string_view name);
    void PutValue(KeyId key, std::string_view name, RegType type, std::string_view data);
    bool EraseValue(KeyId key, std::string_view name);  // false: there was none
    void EraseTree(KeyId key);                          // the key, its values and all below it
    std::vector<std::string> Subkeys(KeyId key);
    std::vector<RegValue> Values(KeyId key);

  private:
    class Statement;
    void Exec(const char* sql);
    [[noreturn]] void Fail(const char* what) const;

    std::string m_file;
    sqlite3* m_db = nullptr;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};
