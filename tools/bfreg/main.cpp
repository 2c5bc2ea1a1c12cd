// bfreg: the registry from a shell, for people and tests.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kUsage =
    "usage: bfreg get KEY NAME            print a value\n"
    "       bfreg set [--text] KEY NAME VALUE\n"
    "                                     store VALUE: a decimal number as an integer, anything\n"
    "                                     else (or anything with --text) as text\n"
    "       bfreg delete KEY [NAME]       delete a value, or the key with everything below it\n"
    "       bfreg dump [KEY]              print every key below KEY (all hives without KEY)\n"
    "KEY is written out in full, as HKEY_USERS\\.DEFAULT\\Software\\Quobrel Software\\Brackenfold\\...\n"
    "(HKEY_USERS, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, or HKU, HKLM, HKCU). Integers are\n"
    "unsigned 32-bit: a negative number is stored as its two's complement.\n"
    "HKEY_USERS and HKEY_LOCAL_MACHINE live in $QUOBREL_ROOT/registry/, HKEY_CURRENT_USER in\n"
    "$QUOBREL_ROOT/user/ (without QUOBREL_ROOT: /var/lib/quobrel/registry/ for root or\n"
    "~/.local/share/quobrel/registry/, and ~/.config/quobrel/). Reading creates nothing.\n";

// Exit code 2 marks a badly formed command line and prints the usage text; Failed returns 1 for a
// command that was understood but could not be carried out. Both write to stderr, leaving stdout
// to the results.
int Usage(const char* problem) {
    std::fprintf(stderr, "bfreg: %s\n%s", problem, kUsage);
    return 2;
}

int Failed(const std::string& why) {
    std::fprintf(stderr, "bfreg: %s\n", why.c_str());
    return 1;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    // The bytes are taken as unsigned because a signed char above 0x7f would be widened to a
    // negative int and print as eight digits. The bytes 0x01 0xAB give "01 ab".
    for (unsigned char b : bytes)
        text += Format(text.empty() ? "%02x" : " %02x", b);
    return text;
}

// How `get` prints a value; `dump` quotes texts so that "80" and 80 differ.
std::string Show(const RegValue& value, bool quoteText) {
    // Numbers are tried first, then text; a value that is neither is shown as hex bytes.
    if (std::optional<uint32_t> number = registry::AsDword(value)) return std::to_string(*number);
    if (value.type == RegType::String) return quoteText ? "\"" + value.data + "\"" : value.data;
    return Hex(value.data);
}

struct KeyArg {
    Hive hive;
    std::string path;
};

// On failure the reason is left in registry::LastError(), which main prints.
bool ParseKey(const std::string& text, KeyArg& key) {
    return registry::SplitKeyPath(text, key.hive, key.path);
}

// A decimal number that fits in 32 bits, signed or not.
enum class Number { Yes, No, TooBig };
// One leading minus is allowed and the rest must be digits, so "", "-" and "--5" are No and end up
// stored as text. Accepted values run from -2147483648 to 4294967295, and a negative one wraps:
// "-1" becomes 4294967295.
Number ParseNumber(const std::string& text, uint32_t& number) {
    size_t digits = text.find_first_not_of('-') == 1 ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return Number::No;
    int64_t value = 0;
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too long even for 64 bits make from_chars report an error, which counts as TooBig
    // just like a value outside the 32-bit range.
    if (error != std::errc() || value < INT32_MIN || value > UINT32_MAX) return Number::TooBig;
    number = static_cast<uint32_t>(value);
    return Number::Yes;
}

std::string KeyName(const KeyArg& key) {
    return key.path.empty() ? registry::HiveName(key.hive)
                            : std::string(registry::HiveName(key.hive)) + "\\" + key.path;
}

// Prints the key, its values, then each subkey in the same way, so a parent comes before its
// children and every heading carries the full path.
void Dump(const KeyArg& key) {
    std::printf("%s\n", KeyName(key).c_str());
    for (const RegValue& value : registry::EnumValues(key.hive, key.path)) {
        std::printf("  %s = %s\n", value.name.empty() ? "(default)" : value.name.c_str(),
                    Show(value, true).c_str());
    }
    for (const std::string& subkey : registry::EnumSubkeys(key.hive, key.path)) {
        // At the top of a hive the path is empty, and joining it with a backslash would give the
        // subkey a path that starts with one.
        Dump({key.hive, key.path.empty() ? subkey : key.path + "\\" + subkey});
    }
}

int Get(const KeyArg& key, const std::string& name) {
    std::optional<RegValue> value = registry::GetValue(key.hive, key.path, name);
    if (!value) return Failed(registry::LastError());
    std::printf("%s\n", Show(*value, false).c_str());
    return 0;
}

int Set(const KeyArg& key, const std::string& name, const std::string& text, bool forceText) {
    uint32_t number = 0;
    Number kind = forceText ? Number::No : ParseNumber(text, number);
    // An oversized number is refused rather than quietly stored as text: 4294967296 fails with
    // exit code 1 unless --text is given.
    if (kind == Number::TooBig)
        return Failed("\"" + text + "\" does not fit in 32 bits (--text stores it as text)");
    bool ok = kind == Number::Yes ? registry::SetDword(key.hive, key.path, name, number)
                                  : registry::SetString(key.hive, key.path, name, text);
    return ok ? 0 : Failed(registry::LastError());
}

// A null name deletes the whole key, while an empty name is still a name and deletes the value
// that dump shows as "(default)". The pointer keeps the two apart.
int Delete(const KeyArg& key, const std::string* name) {
    bool ok =
        name ? registry::DeleteValue(key.hive, key.path, *name) : registry::DeleteKey(key.hive, key.path);
    return ok ? 0 : Failed(registry::LastError());
}

int DumpCommand(const KeyArg* key) {
    if (!key) {
        for (Hive hive : {Hive::Users, Hive::LocalMachine, Hive::CurrentUser})
            Dump({hive, ""});
        return 0;
    }
    // Checked first so that a mistyped key is reported as an error instead of printing as a key
    // with nothing in it.
    if (!registry::KeyExists(key->hive, key->path)) return Failed(registry::LastError());
    Dump(*key);
    return 0;
}

}  // namespace

// Options are recognised anywhere on the line until "--", after which "--text" or "-h" can be a
// name or a value. Other words with a dash, such as -5, are ordinary arguments.
int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool forceText = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options && arg == "--text") {
            forceText = true;
        } else if (options && arg == "--") {
            options = false;
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) return Usage("no command");
    // Checked before the first registry call, so an unusable root is reported as such; help and an
    // empty command line are answered without it.
    if (std::string problem = paths::RootError(); !problem.empty()) return Failed(problem);
    std::string command = args[0];
    args.erase(args.begin());
    KeyArg key{};
    // The first argument is read as a key before the command is looked at, so a bad key is
    // reported even when the command is unknown too.
    if (!args.empty() && !ParseKey(args[0], key)) return Failed(registry::LastError());
    if (forceText && command != "set") return Usage("--text goes with set");
    if (command == "get" && args.size() == 2) return Get(key, args[1]);
    if (command == "set" && args.size() == 3) return Set(key, args[1], args[2], forceText);
    if (command == "delete" && (args.size() == 1 || args.size() == 2)) {
        return Delete(key, args.size() == 2 ? &args[1] : nullptr);
    }
    if (command == "dump" && args.size() <= 1) return DumpCommand(args.empty() ? nullptr : &key);
    return Usage(("bad command or arguments: " + command).c_str());
}
