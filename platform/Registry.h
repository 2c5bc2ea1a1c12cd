// The registry: hives of keys holding named values, as the settings code expects it.
// Each hive is one database file (see HiveFile); keys and value names are case-insensitive and keep
// the case they were created with. Several threads and processes may read and write at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Hive { Users, LocalMachine, CurrentUser };
enum class RegType : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    std::string name;
    RegType type;
    std::string data;  // raw bytes: a Dword's 4 bytes little-endian, a String without its NUL
};

// Key paths use backslashes as separators; leading, trailing and doubled backslashes are ignored and
// the empty path is the hive's root. Every call fails (false, nullopt or empty) rather than throw,
// and then LastError() says why.
namespace registry {

bool CreateKey(Hive hive, std::string_view path);  // every missing key of the path
bool KeyExists(Hive hive, std::string_view path);
// nullopt: missing key or value, or not of the asked type.
std::optional<uint32_t> GetDword(Hive hive, std::string_view path, std::string_view name);
std::optional<std::string> GetString(Hive hive, std::string_view path, std::string_view name);
std::optional<RegValue> GetValue(Hive hive, std::string_view path, std::string_view name);
// The setters create missing keys; a value keeps the case of the name it was first stored under.
bool SetDword(Hive hive, std::string_view path, std::string_view name, uint32_t value);
bool SetString(Hive hive, std::string_view path, std::string_view name, std::string_view value);
bool SetValue(Hive hive, std::string_view path, std::string_view name, RegType type, std::string_view data);
bool DeleteValue(Hive hive, std::string_view path, std::string_view name);
bool DeleteKey(Hive hive, std::string_view path);  // with everything below it; never the root
std::vector<std::string> EnumSubkeys(Hive hive, std::string_view path);  // sorted, case-insensitively
std::vector<RegValue> EnumValues(Hive hive, std::string_view path);      // in the order they were made
// This thread's last failure, naming the file or key.
std::string LastError();

// "HKEY_USERS\.DEFAULT\Software\..." (also HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKU, HKLM, HKCU, in
// any case) -> the hive and the rest of the path, without stray backslashes. False for any other root.
bool SplitKeyPath(std::string_view full, Hive& hive, std::string& path);
// A Dword value's number; nullopt for any other value.
std::optional<uint32_t> AsDword(const RegValue& value);
// "HKEY_USERS" and so on.
const char* HiveName(Hive hive);

}  // namespace registry
