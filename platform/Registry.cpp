/*
 * Reads and changes registry keys and values through transactions on one database file per hive,
 * and turns exceptions into a false or empty result plus a per-thread message. A call splits its
 * path into a Key, then Run() locks the hive's connection, Open() supplies the file, and the
 * operation finds or makes the key and commits if it writes. Connections are shared by the threads
 * of a process and reused between calls, but Open() first checks them against the current process
 * id and file path.
 */
#include "platform/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/Format.h"
#include "platform/HiveFile.h"
#include "platform/Paths.h"

namespace registry {
namespace {

thread_local std::string t_lastError;

struct HiveRoot {
    const char* name;
    const char* shortName;
    Hive hive;
};
// The order must follow the Hive enum: HiveName() indexes this table with the enum's value, and
// ConnectionOf() indexes an array of the same size with it.
constexpr HiveRoot kHives[] = {{"HKEY_USERS", "HKU", Hive::Users},
                               {"HKEY_LOCAL_MACHINE", "HKLM", Hive::LocalMachine},
                               {"HKEY_CURRENT_USER", "HKCU", Hive::CurrentUser}};

// A key path taken apart: the hive and the key names from its root down.
struct Key {
    // Empty names are dropped, so "\A\\B\" gives "A" and "B", which Path() joins again as "A\B".
    // An empty path gives no names, which stands for the hive's root.
    Key(Hive hive, std::string_view path) : hive(hive) {
        while (!path.empty()) {
            size_t end = path.find('\\');
            std::string_view name = path.substr(0, end);
            if (!name.empty()) names.emplace_back(name);
            path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
        }
    }
    std::string Path() const {
        std::string path;
        for (const std::string& name : names) {
            if (!path.empty()) path += '\\';
            path += name;
        }
        return path;
    }
    std::string Display() const { return names.empty() ? HiveName(hive) : HiveName(hive) + ("\\" + Path()); }

    Hive hive;
    std::vector<std::string> names;
};

// Each process keeps one connection per hive, used by one thread at a time.
struct Connection {
    std::mutex mutex;
    std::unique_ptr<HiveFile> file;
    std::unique_ptr<HiveFile> empty;  // stands in for a file not made yet
    pid_t pid = 0;
};

// Whether an operation may create the hive's file: one that only reads, or fails on an empty hive
// (deleting), sees an empty hive instead, and leaves no files behind.
enum class Creates { No, Yes };

// Only ENOENT counts as missing. Any other failure, such as a denied folder, goes on to the real
// open instead of passing for an empty hive.
bool FileIsMissing(const std::string& file) {
    struct stat st;
    return stat(file.c_str(), &st) != 0 && errno == ENOENT;
}

// The caller must hold connection.mutex, and may use the returned reference only while it does,
// since a later call can replace the file behind it.
HiveFile& Open(Hive hive, Connection& connection, Creates creates) {
    std::string dir = hive == Hive::CurrentUser ? paths::CurrentUserDir() : paths::RegistryDir();
    std::string file = dir + "/" + HiveName(hive) + ".db";
    // pid starts at 0, so the first call comes through here too, with both pointers still null.
    // This has to precede the checks below, or a forked child would go on using its parent's
    // connection.
    if (connection.pid != getpid()) {
        // Inherited through fork: they belong to the parent.
        for (auto* inherited : {&connection.file, &connection.empty}) {
            if (*inherited) (*inherited)->Abandon();
            inherited->reset();
        }
        connection.pid = getpid();
    }
    // The root may have moved (QUOBREL_ROOT changed) or the file been removed since.
    if (connection.file && !connection.file->IsSameFile(file)) connection.file.reset();
    if (connection.file) return *connection.file;
    if (creates == Creates::No && FileIsMissing(file)) {
        if (!connection.empty) connection.empty = std::make_unique<HiveFile>(HiveFile::kEmpty);
        return *connection.empty;
    }
    std::string error;
    if (!paths::MakeDirs(dir, error)) throw HiveError(error);
    connection.file = std::make_unique<HiveFile>(file);
    return *connection.file;
}

Connection& ConnectionOf(Hive hive) {
    static Connection connections[std::size(kHives)];
    return connections[static_cast<size_t>(hive)];
}

// Runs `op` on the hive's file. Any failure, of the file or of the request, becomes LastError().
template <typename Op>
bool Run(Hive hive, Creates creates, Op&& op) {
    try {
        Connection& connection = ConnectionOf(hive);
        // Held until op returns, because another thread's Open() could otherwise drop the HiveFile
        // that op is using.
        std::lock_guard lock(connection.mutex);
        op(Open(hive, connection, creates));
        return true;
    } catch (const std::exception& e) {
        t_lastError = e.what();
        return false;
    }
}

// Throws for Run() to catch, so it belongs inside an operation passed to Run(); elsewhere the
// exception would reach the caller.
[[noreturn]] void Fail(const Key& key, std::string_view problem) {
    throw HiveError(key.Display() + ": " + std::string(problem));
}

HiveFile::KeyId ExistingKey(HiveFile& file, const Key& key) {
    std::optional<HiveFile::KeyId> id = file.FindKey(key.names);
    if (!id) Fail(key, "no such key");
    return *id;
}

std::string ValueText(std::string_view name) {
    return "no value \"" + std::string(name) + "\"";
}

std::string DwordBytes(uint32_t value) {
    // Least significant byte first, whatever the machine's own order: 258 (0x102) becomes 02 01 00
    // 00.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

}  // namespace

const char* HiveName(Hive hive) {
    return kHives[static_cast<size_t>(hive)].name;
}

std::optional<uint32_t> AsDword(const RegValue& value) {
    if (value.type != RegType::Dword || value.data.size() != 4) return std::nullopt;
    uint32_t number = 0;
    // Goes from the top byte down: 02 01 00 00 gives 0, 0, 1 and then 1 << 8 | 2 = 258. Without
    // the cast to uint8_t, a byte of 0x80 or more could be sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i)
        number = number << 8 | static_cast<uint8_t>(value.data[i]);
    return number;
}

// Success does not clear the message, so it means something only right after a call that failed on
// the same thread.
std::string LastError() {
    return t_lastError;
}

// "hku\Software\" gives Hive::Users and "Software"; a bare "HKLM" gives the empty path, the root.
// On failure hive and path are left untouched.
bool SplitKeyPath(std::string_view full, Hive& hive, std::string& path) {
    while (!full.empty() && full.front() == '\\')
        full.remove_prefix(1);
    size_t end = full.find('\\');
    std::string_view root = full.substr(0, end);
    for (const HiveRoot& h : kHives) {
        if (EqualsNoCase(root, h.name) || EqualsNoCase(root, h.shortName)) {
            hive = h.hive;
            path =
                Key(hive, end == std::string_view::npos ? std::string_view() : full.substr(end + 1)).Path();
            return true;
        }
    }
    t_lastError = "\"" + std::string(full) +
                  "\" does not start with HKEY_USERS, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER";
    return false;
}

bool CreateKey(Hive hive, std::string_view path) {
    Key key(hive, path);
    return Run(hive, Creates::Yes, [&](HiveFile& file) {
        HiveFile::Transaction write(file, true);
        file.MakeKey(key.names);
        write.Commit();
    });
}

bool KeyExists(Hive hive, std::string_view path) {
    Key key(hive, path);
    bool exists = false;
    return Run(hive, Creates::No,
               [&](HiveFile& file) {
                   HiveFile::Transaction read(file, false);
                   exists = file.FindKey(key.names).has_value();
                   // A missing key is an answer here, not an exception: Run() still returns true,
                   // so the message is set by hand and exists makes the result false.
                   if (!exists) t_lastError = key.Display() + ": no such key";
               }) &&
           exists;
}

std::optional<RegValue> GetValue(Hive hive, std::string_view path, std::string_view name) {
    Key key(hive, path);
    std::optional<RegValue> value;
    // Run()'s result can be ignored: when the key or value is missing, value is still empty and
    // the message is set.
    Run(hive, Creates::No, [&](HiveFile& file) {
        HiveFile::Transaction read(file, false);
        value = file.Value(ExistingKey(file, key), name);
        if (!value) Fail(key, ValueText(name));
    });
    return value;
}

std::optional<uint32_t> GetDword(Hive hive, std::string_view path, std::string_view name) {
    std::optional<RegValue> value = GetValue(hive, path, name);
    if (!value) return std::nullopt;
    // A missing value already has its message from GetValue(); only the wrong type needs one here.
    std::optional<uint32_t> number = AsDword(*value);
    if (!number)
        t_lastError = Key(hive, path).Display() + ": value \"" + std::string(name) + "\" is not an integer";
    return number;
}

std::optional<std::string> GetString(Hive hive, std::string_view path, std::string_view name) {
    std::optional<RegValue> value = GetValue(hive, path, name);
    if (!value) return std::nullopt;
    if (value->type != RegType::String) {
        t_lastError = Key(hive, path).Display() + ": value \"" + std::string(name) + "\" is not a text";
        return std::nullopt;
    }
    return std::move(value->data);
}

bool SetValue(Hive hive, std::string_view path, std::string_view name, RegType type, std::string_view data) {
    Key key(hive, path);
    // Checked before Run(), so a wrong size neither opens nor creates the hive's file.
    if (type == RegType::Dword && data.size() != 4) {
        t_lastError = key.Display() + ": an integer value takes 4 bytes, not " + std::to_string(data.size());
        return false;
    }
    // A text is stored without its terminating NUL, however the caller counted it.
    while (type == RegType::String && !data.empty() && data.back() == '\0')
        data.remove_suffix(1);
    return Run(hive, Creates::Yes, [&](HiveFile& file) {
        HiveFile::Transaction write(file, true);
        file.PutValue(file.MakeKey(key.names), name, type, data);
        write.Commit();
    });
}

bool SetDword(Hive hive, std::string_view path, std::string_view name, uint32_t value) {
    return SetValue(hive, path, name, RegType::Dword, DwordBytes(value));
}

bool SetString(Hive hive, std::string_view path, std::string_view name, std::string_view value) {
    return SetValue(hive, path, name, RegType::String, value);
}

bool DeleteValue(Hive hive, std::string_view path, std::string_view name) {
    Key key(hive, path);
    return Run(hive, Creates::No, [&](HiveFile& file) {
        HiveFile::Transaction write(file, true);
        // Fail() throws past Commit(), so only an erase that found its value is committed.
        if (!file.EraseValue(ExistingKey(file, key), name)) Fail(key, ValueText(name));
        write.Commit();
    });
}

bool DeleteKey(Hive hive, std::string_view path) {
    Key key(hive, path);
    // No names means the root, which is refused before the hive is opened.
    if (key.names.empty()) {
        t_lastError = key.Display() + ": the root of a hive cannot be deleted";
        return false;
    }
    return Run(hive, Creates::No, [&](HiveFile& file) {
        HiveFile::Transaction write(file, true);
        file.EraseTree(ExistingKey(file, key));
        write.Commit();
    });
}

// The result is empty both for a key without subkeys and after a failure; KeyExists() can tell a
// missing key from a childless one.
std::vector<std::string> EnumSubkeys(Hive hive, std::string_view path) {
    Key key(hive, path);
    std::vector<std::string> names;
    Run(hive, Creates::No, [&](HiveFile& file) {
        HiveFile::Transaction read(file, false);
        names = file.Subkeys(ExistingKey(file, key));
    });
    return names;
}

std::vector<RegValue> EnumValues(Hive hive, std::string_view path) {
    Key key(hive, path);
    std::vector<RegValue> values;
    Run(hive, Creates::No, [&](HiveFile& file) {
        HiveFile::Transaction read(file, false);
        values = file.Values(ExistingKey(file, key));
    });
    return values;
}

}  // namespace registry
