/*
 * Carries out hive operations as SQL on one SQLite connection. The constructor opens the file,
 * switches it to WAL and creates the tables. Callers then turn a path of names into a key id with
 * FindKey or MakeKey and pass that id to the methods for values, listing and erasing. Those
 * methods start no transaction themselves, so a caller that needs several calls to act as one
 * wraps them in a Transaction.
 */
#include "platform/HiveFile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

// Long enough to outlast any other writer's transaction, which never waits on anything but the disk.
constexpr std::chrono::milliseconds kBusyTimeout(30000);

// NOCASE sits on the columns, so lookups and the UNIQUE rules alike take "Run" and "RUN" for one
// name (ASCII letters only). SQLite numbers new keys from 1; the root, 0, has no row.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));";

// Collects the id bound as parameter 1, then the ids of all keys below it. UNION ALL keeps
// repeats, so a loop among parents would never end; MakeKey makes none, as it only adds new rows
// under a key already reached.
#define TREE_OF_KEY_1                                                                                      \
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = " \
    "tree.id) "

}  // namespace

// One prepared statement, finalized at the end of its scope. Parameters count from 1, columns from
// 0.
class HiveFile::Statement {
  public:
    Statement(HiveFile& hive, const char* sql) : m_hive(hive) {
        if (sqlite3_prepare_v2(hive.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) hive.Fail("cannot read");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        Check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, std::string_view data) {
        // A zero-length blob, not NULL, for an empty value.
        Check(sqlite3_bind_blob(m_stmt, index, data.empty() ? "" : data.data(), static_cast<int>(data.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read; false when done.
    bool Step() {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) m_hive.Fail("cannot use");
        return false;
    }
    // Needed before binding again once the statement has been stepped: SQLite refuses the bind
    // until then, and Check would throw.
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    int64_t Int(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string Bytes(int column) {
        const void* data = sqlite3_column_blob(m_stmt, column);
        int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
    }
    // Reads columns by position, so the SELECT must list name, type and data in that order.
    RegValue Value() { return RegValue{Bytes(0), static_cast<RegType>(Int(1)), Bytes(2)}; }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) m_hive.Fail("cannot use");
    }

    HiveFile& m_hive;
    sqlite3_stmt* m_stmt = nullptr;
};

HiveFile::HiveFile(const std::string& file) : m_file(file) {
    try {
        // With NOMUTEX SQLite does not lock the connection itself, so two threads must not use it
        // at once.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) Fail("cannot open");
        sqlite3_busy_timeout(m_db, static_cast<int>(kBusyTimeout.count()));
        // Readers never block the writer and a commit needs no flush of its own. Two processes
        // turning a new file to WAL at once may be refused without the busy wait: try again.
        for (auto start = std::chrono::steady_clock::now();;) {
            int rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) break;
            if (rc != SQLITE_BUSY || std::chrono::steady_clock::now() - start > kBusyTimeout)
                Fail("cannot open");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Exec("PRAGMA synchronous=NORMAL");
        // Takes the write lock first, so processes opening a new file together create the tables
        // in turn; the later one finds them there.
        Transaction schema(*this, true);
        Exec(kSchema);
        schema.Commit();
        struct stat st;
        if (file != kEmpty) {
            if (stat(file.c_str(), &st) != 0) throw HiveError(file + ": vanished while being opened");
            m_dev = st.st_dev;
            m_ino = st.st_ino;
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here, after unwinding has rolled back an open schema transaction.
        sqlite3_close(m_db);
        throw;
    }
}

HiveFile::~HiveFile() {
    sqlite3_close(m_db);
}

bool HiveFile::IsSameFile(const std::string& file) const {
    struct stat st;
    return file == m_file && stat(file.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

void HiveFile::Exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("cannot use");
}

void HiveFile::Fail(const char* what) const {
    throw HiveError(m_file + ": " + what + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

HiveFile::Transaction::Transaction(HiveFile& hive, bool write) : m_hive(hive) {
    hive.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

HiveFile::Transaction::~Transaction() {
    if (m_open) sqlite3_exec(m_hive.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void HiveFile::Transaction::Commit() {
    // If this throws, m_open stays true and the destructor still rolls back.
    m_hive.Exec("COMMIT");
    m_open = false;
}

// Walks down from the root one name at a time: for {"A", "B"} it looks for "A" under 0 and, if
// that is key 5, for "B" under 5. An empty list gives the root.
std::optional<HiveFile::KeyId> HiveFile::FindKey(const std::vector<std::string>& names) {
    Statement find(*this, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    KeyId key = kRoot;
    for (const std::string& name : names) {
        find.Reset();
        if (!find.Bind(1, key).Bind(2, name).Step()) return std::nullopt;
        key = find.Int(0);
    }
    return key;
}

// Belongs inside a write transaction: otherwise another process could add the same key between the
// look and the insert, and the UNIQUE rule would make the insert throw.
HiveFile::KeyId HiveFile::MakeKey(const std::vector<std::string>& names) {
    Statement find(*this, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    Statement insert(*this, "INSERT INTO keys(parent, name) VALUES(?, ?)");
    KeyId key = kRoot;
    for (const std::string& name : names) {
        find.Reset();
        if (find.Bind(1, key).Bind(2, name).Step()) {
            key = find.Int(0);
            continue;
        }
        insert.Reset();
        insert.Bind(1, key).Bind(2, name).Step();
        key = sqlite3_last_insert_rowid(m_db);
    }
    return key;
}

std::optional<RegValue> HiveFile::Value(KeyId key, std::string_view name) {
    Statement get(*this, "SELECT name, type, data FROM vals WHERE key = ? AND name = ?");
    if (!get.Bind(1, key).Bind(2, name).Step()) return std::nullopt;
    return get.Value();
}

void HiveFile::PutValue(KeyId key, std::string_view name, RegType type, std::string_view data) {
    // A conflict changes only type and data: writing "PATH" over "Path" keeps the old spelling,
    // and the row keeps its rowid and so its place in Values.
    Statement put(*this,
                  "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?)"
                  " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    put.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data).Step();
}

bool HiveFile::EraseValue(KeyId key, std::string_view name) {
    Statement erase(*this, "DELETE FROM vals WHERE key = ? AND name = ?");
    erase.Bind(1, key).Bind(2, name).Step();
    return sqlite3_changes(m_db) > 0;
}

void HiveFile::EraseTree(KeyId key) {
    // Values go first, because the tree is found through the rows of keys; without those, the
    // values of deeper keys could not be reached.
    Statement values(*this, TREE_OF_KEY_1 "DELETE FROM vals WHERE key IN tree");
    values.Bind(1, key).Step();
    Statement keys(*this, TREE_OF_KEY_1 "DELETE FROM keys WHERE id IN tree");
    keys.Bind(1, key).Step();
}

std::vector<std::string> HiveFile::Subkeys(KeyId key) {
    Statement list(*this, "SELECT name FROM keys WHERE parent = ? ORDER BY name");
    list.Bind(1, key);
    std::vector<std::string> names;
    while (list.Step())
        names.push_back(list.Bytes(0));
    return names;
}

std::vector<RegValue> HiveFile::Values(KeyId key) {
    Statement list(*this, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid");
    list.Bind(1, key);
    std::vector<RegValue> values;
    while (list.Step())
        values.push_back(list.Value());
    return values;
}
