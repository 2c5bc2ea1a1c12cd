/*
 * Exercises a registry whose hives are database files below the root: values and types, case
 * rules, key paths, enumeration, deletion, error texts, and use by several threads and processes.
 * Every test but the one for splitting paths starts with a TempRoot, so its hives have no files
 * until a write makes them. Failing calls return false or an empty optional and leave the reason
 * in registry::LastError, so each text is checked straight after the call that failed.
 */
#include "platform/Registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Format.h"
#include "tests/platform/TempRoot.h"

namespace {

// Six keys deep with a blank in one name, so the first write here also has to make five parent
// keys.
constexpr const char* kSection = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\HTTP\\Setup";

// Keeps the order of the values, so a comparison checks the enumeration order along with the
// names.
std::vector<std::string> Names(const std::vector<RegValue>& values) {
    std::vector<std::string> names;
    for (const RegValue& v : values)
        names.push_back(v.name);
    return names;
}

// Runs `job(i)` in `count` forked children at once; true when every child succeeded.
template <typename Job>
bool InChildren(int count, Job job) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        // The child ends here whatever the job returns. _exit skips the exit handlers and the
        // flushing of stdio buffers copied from the parent, and keeps the child from running on
        // into the remaining tests. The exit status is its only report, because a gtest failure
        // recorded in a child never reaches the parent.
        if (pid == 0) _exit(job(i) ? 0 : 1);
        if (pid > 0) children.push_back(pid);
    }
    // A failed fork adds no pid, so the sizes differ and the result is false, yet the children
    // that did start are still waited for.
    bool ok = static_cast<int>(children.size()) == count;
    for (pid_t pid : children) {
        int status = 0;
        // `ok` stands last so that waitpid runs for every child even after one has failed; put
        // first, it would short-circuit and leave zombies.
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

bool Mentions(const std::string& text) {
    return registry::LastError().find(text) != std::string::npos;
}

}  // namespace

TEST(Registry, ValuesRoundTripInEveryHive) {
    TempRoot root;
    struct Case {
        RegType type;
        std::string data;
    };
    // Data that is easily damaged: empty values, backslashes with blanks, UTF-8 text, and bytes
    // containing zeros. The binary case gives its length of 6 because the literal would otherwise
    // end at its first zero byte.
    const Case cases[] = {
        {RegType::String, ""},
        {RegType::String, "C:\\Program Files\\HTTP Cache\\ and blanks"},
        {RegType::String, "caf\xc3\xa9 \xe2\x82\xac"},
        {RegType::Binary, std::string("\x46\0\0\0\xff\x01", 6)},
        {RegType::Binary, ""},
        {RegType::Dword, std::string("\x01\x02\x03\x04", 4)},
    };
    for (Hive hive : {Hive::Users, Hive::LocalMachine, Hive::CurrentUser}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::string name = Format("Value %zu", i);
            ASSERT_TRUE(registry::SetValue(hive, kSection, name, cases[i].type, cases[i].data))
                << registry::LastError();
            std::optional<RegValue> got = registry::GetValue(hive, kSection, name);
            ASSERT_TRUE(got) << registry::LastError();
            EXPECT_EQ(got->name, name);
            EXPECT_EQ(got->type, cases[i].type);
            EXPECT_EQ(got->data, cases[i].data) << name;
        }
        // The last two numbers are the largest signed and the largest unsigned 32-bit value;
        // storage that went through a signed int could hand back the latter as -1 or refuse it.
        for (uint32_t number : {0u, 1u, 913u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            ASSERT_TRUE(registry::SetDword(hive, kSection, "Port", number));
            EXPECT_EQ(registry::GetDword(hive, kSection, "Port"), number);
        }
        ASSERT_TRUE(registry::SetString(hive, kSection, "SysAdminLine1", "Call Ann on 243"));
        EXPECT_EQ(registry::GetString(hive, kSection, "SysAdminLine1"), "Call Ann on 243");
        // A value may change its type.
        ASSERT_TRUE(registry::SetString(hive, kSection, "Port", "80"));
        EXPECT_EQ(registry::GetString(hive, kSection, "Port"), "80");
    }
    // The hives are separate files; HKEY_CURRENT_USER lives below the root too.
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/registry/HKEY_USERS.db"));
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/registry/HKEY_LOCAL_MACHINE.db"));
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/user/HKEY_CURRENT_USER.db"));
    // Removes the top key in one hive only; the same path in the other must survive.
    ASSERT_TRUE(registry::DeleteKey(Hive::LocalMachine, ".DEFAULT"));
    EXPECT_TRUE(registry::KeyExists(Hive::Users, kSection));
}

TEST(Registry, TextsAreStoredWithoutTheirNul) {
    TempRoot root;
    // The length 4 counts the closing NUL. std::string compares lengths too, so the text read back
    // equals "abc" only if that byte was dropped.
    ASSERT_TRUE(registry::SetValue(Hive::Users, "K", "Text", RegType::String, std::string("abc\0", 4)));
    EXPECT_EQ(registry::GetString(Hive::Users, "K", "Text"), "abc");
}

TEST(Registry, NamesIgnoreCaseButKeepIt) {
    TempRoot root;
    ASSERT_TRUE(registry::SetDword(Hive::Users, kSection, "Port", 8080));
    EXPECT_EQ(registry::GetDword(Hive::Users,
                                 ".default\\SOFTWARE\\quobrel software\\BRACKENFOLD\\http\\setup", "pORT"),
              8080u);
    // Writing under other case changes neither the key's nor the value's name.
    ASSERT_TRUE(registry::SetDword(Hive::Users, ".DEFAULT\\software\\QUOBREL SOFTWARE", "PORT", 1));
    // Overwrites the 8080 stored as "Port"; the enumeration below must show one value, still under
    // its first spelling, and the read must give 81.
    ASSERT_TRUE(registry::SetDword(Hive::Users, kSection, "PORT", 81));
    EXPECT_TRUE(registry::CreateKey(Hive::Users, ".default"));
    // A single entry proves that the paths in other case reached the existing key instead of
    // making a second one beside it.
    EXPECT_EQ(registry::EnumSubkeys(Hive::Users, ""), std::vector<std::string>{".DEFAULT"});
    EXPECT_EQ(registry::EnumSubkeys(Hive::Users, ".DEFAULT"), std::vector<std::string>{"Software"});
    EXPECT_EQ(Names(registry::EnumValues(Hive::Users, kSection)), std::vector<std::string>{"Port"});
    EXPECT_EQ(registry::GetDword(Hive::Users, kSection, "port"), 81u);
}

TEST(Registry, StrayBackslashesAndTheRoot) {
    TempRoot root;
    // The leading, doubled and trailing backslashes drop out, which leaves the two keys A and "B
    // C".
    ASSERT_TRUE(registry::SetDword(Hive::Users, "\\A\\\\B C\\", "x", 5));
    for (const char* path : {"A\\B C", "\\A\\B C", "A\\\\B C\\\\", "A\\B C\\"}) {
        EXPECT_EQ(registry::GetDword(Hive::Users, path, "x"), 5u) << path;
    }
    // The blank belongs to the name, so "B" must not match "B C".
    EXPECT_FALSE(registry::KeyExists(Hive::Users, "A\\B"));
    // The empty path is the root: it holds values and lists the top keys.
    ASSERT_TRUE(registry::SetString(Hive::Users, "", "top", "t"));
    EXPECT_EQ(registry::GetString(Hive::Users, "\\", "top"), "t");
    EXPECT_TRUE(registry::KeyExists(Hive::Users, ""));
    EXPECT_EQ(registry::EnumSubkeys(Hive::Users, ""), std::vector<std::string>{"A"});
    // The root itself can't be deleted, and the refused call must not have removed the keys below
    // it, as the last check shows.
    EXPECT_FALSE(registry::DeleteKey(Hive::Users, "\\"));
    EXPECT_TRUE(Mentions("HKEY_USERS")) << registry::LastError();
    EXPECT_TRUE(registry::KeyExists(Hive::Users, "A\\B C"));
}

TEST(Registry, EnumeratesKeysSortedAndValuesInTheirOrder) {
    TempRoot root;
    for (const char* key : {"Settings", "HTTP\\Setup", "DialOnDemand", "httpCache", "User"}) {
        ASSERT_TRUE(registry::CreateKey(Hive::Users, std::string("Root\\") + key));
    }
    // The order ignores case: sorting by bytes would put "httpCache" after "User". "HTTP" was made
    // only as the parent of "Setup", which is missing here because just direct children are
    // listed.
    EXPECT_EQ(registry::EnumSubkeys(Hive::Users, "Root"),
              (std::vector<std::string>{"DialOnDemand", "HTTP", "httpCache", "Settings", "User"}));
    for (const char* name : {"Zeta", "alpha", "Mid"})
        ASSERT_TRUE(registry::SetDword(Hive::Users, "Root", name, 1));
    ASSERT_TRUE(registry::SetString(Hive::Users, "Root", "ALPHA", "rewritten"));  // keeps its place
    std::vector<RegValue> values = registry::EnumValues(Hive::Users, "Root");
    // Values come in the order of their first writing, so "Zeta" leads although it sorts last.
    EXPECT_EQ(Names(values), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    // Index 1 is still "alpha": the rewrite replaced its type and data but neither its place nor
    // its spelling.
    EXPECT_EQ(values[1].type, RegType::String);
    EXPECT_EQ(values[1].data, "rewritten");
    EXPECT_TRUE(registry::EnumSubkeys(Hive::Users, "Root\\User").empty());
    EXPECT_TRUE(registry::EnumValues(Hive::Users, "Root\\User").empty());
}

TEST(Registry, DeletesValuesAndWholeTrees) {
    TempRoot root;
    ASSERT_TRUE(registry::SetDword(Hive::Users, "A\\B\\C\\D", "deep", 1));
    ASSERT_TRUE(registry::SetDword(Hive::Users, "A\\B", "mid", 2));
    // "BC" begins with the same letter as "B", so a tree delete that compared paths as plain text
    // prefixes would take this sibling along.
    ASSERT_TRUE(registry::SetDword(Hive::Users, "A\\BC", "sibling", 3));
    ASSERT_TRUE(registry::SetDword(Hive::Users, "A", "keep", 4));
    ASSERT_TRUE(registry::SetDword(Hive::Users, "A", "drop", 5));

    ASSERT_TRUE(registry::DeleteValue(Hive::Users, "a", "DROP"));
    EXPECT_FALSE(registry::GetValue(Hive::Users, "A", "drop"));
    // Deleting what is already gone counts as a failure, not as a silent success.
    EXPECT_FALSE(registry::DeleteValue(Hive::Users, "A", "drop"));
    EXPECT_TRUE(Mentions("HKEY_USERS\\A: no value \"drop\"")) << registry::LastError();

    // Takes A\B with everything below it, down to A\B\C\D, while A keeps its own values.
    ASSERT_TRUE(registry::DeleteKey(Hive::Users, "a\\b"));
    EXPECT_FALSE(registry::KeyExists(Hive::Users, "A\\B"));
    EXPECT_FALSE(registry::KeyExists(Hive::Users, "A\\B\\C\\D"));
    EXPECT_EQ(registry::EnumSubkeys(Hive::Users, "A"), std::vector<std::string>{"BC"});
    EXPECT_EQ(registry::GetDword(Hive::Users, "A\\BC", "sibling"), 3u);
    EXPECT_EQ(registry::GetDword(Hive::Users, "A", "keep"), 4u);
    // Made again, a deleted key starts empty.
    ASSERT_TRUE(registry::CreateKey(Hive::Users, "A\\B\\C\\D"));
    // The value "deep" would show up again here if the delete had removed the keys but left their
    // values stored.
    EXPECT_TRUE(registry::EnumValues(Hive::Users, "A\\B\\C\\D").empty());

    EXPECT_FALSE(registry::DeleteKey(Hive::Users, "A\\Missing"));
    EXPECT_TRUE(Mentions("HKEY_USERS\\A\\Missing: no such key")) << registry::LastError();
}

TEST(Registry, MissingAndMistypedValuesSayWhy) {
    TempRoot root;
    ASSERT_TRUE(registry::SetString(Hive::LocalMachine, "K", "Text", "12"));
    ASSERT_TRUE(registry::SetDword(Hive::LocalMachine, "K", "Number", 12));
    struct Case {
        const char* path;
        const char* name;
        bool asDword;
        const char* error;
    };
    // Missing key, missing value and wrong type each have their own text. "Text" holds "12", which
    // could be read as a number, yet GetDword refuses it: neither reader converts.
    const Case cases[] = {
        {"Nope\\Deeper", "x", false, "HKEY_LOCAL_MACHINE\\Nope\\Deeper: no such key"},
        {"K", "Absent", true, "HKEY_LOCAL_MACHINE\\K: no value \"Absent\""},
        {"K", "Text", true, "\"Text\" is not an integer"},
        {"K", "Number", false, "\"Number\" is not a text"},
    };
    for (const Case& c : cases) {
        if (c.asDword) {
            EXPECT_FALSE(registry::GetDword(Hive::LocalMachine, c.path, c.name));
        } else {
            EXPECT_FALSE(registry::GetString(Hive::LocalMachine, c.path, c.name));
        }
        EXPECT_TRUE(Mentions(c.error)) << registry::LastError();
    }
    // A dword takes exactly four bytes of data; these three are refused, and the next line checks
    // that nothing was stored.
    EXPECT_FALSE(registry::SetValue(Hive::LocalMachine, "K", "Short", RegType::Dword, "abc"));
    EXPECT_FALSE(registry::GetValue(Hive::LocalMachine, "K", "Short"));
    // Enumerating a missing key gives an empty list, so callers need KeyExists to tell it from an
    // empty key.
    EXPECT_TRUE(registry::EnumValues(Hive::LocalMachine, "Nope").empty());
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, "Nope"));
}

TEST(Registry, SplitsKeyPathsAsWritten) {
    struct Case {
        const char* full;
        bool ok;
        Hive hive;
        const char* path;
    };
    // The hive must be the whole first part of the path, so "HKEY_USERSX" and a later "HKLM" both
    // fail. The rest is tidied on the way: "HKU\\a\\b c\" with its doubled backslashes gives "a\b
    // c". Hive and path of the failing cases are only fillers and are not compared.
    const Case cases[] = {
        {"HKEY_USERS\\.DEFAULT\\Software\\Quobrel Software", true, Hive::Users,
         ".DEFAULT\\Software\\Quobrel Software"},
        {"hkey_local_machine\\Software", true, Hive::LocalMachine, "Software"},
        {"HKCU\\Software\\Microsoft", true, Hive::CurrentUser, "Software\\Microsoft"},
        {"\\HKLM", true, Hive::LocalMachine, ""},
        {"HKU\\", true, Hive::Users, ""},
        {"HKU\\\\a\\\\b c\\", true, Hive::Users, "a\\b c"},
        {"HKEY_USERSX\\a", false, Hive::Users, ""},
        {"Software\\HKLM", false, Hive::Users, ""},
        {"", false, Hive::Users, ""},
    };
    for (const Case& c : cases) {
        Hive hive = Hive::Users;
        // Starts as a text that no case expects, so "\HKLM" passes only if the path was really set
        // to empty.
        std::string path = "unchanged";
        EXPECT_EQ(registry::SplitKeyPath(c.full, hive, path), c.ok) << c.full;
        if (c.ok) {
            EXPECT_EQ(hive, c.hive) << c.full;
            EXPECT_EQ(path, c.path) << c.full;
        }
    }
}

TEST(Registry, BrokenStorageFailsWithTheFileNamed) {
    TempRoot root;
    // Prepares three kinds of damage: plain text in place of the hive's database, a regular file
    // where a parent of the root should be, and one where the registry folder should be.
    std::filesystem::create_directories(root.Path() + "/ok/registry");
    std::ofstream(root.Path() + "/ok/registry/HKEY_USERS.db") << "these are settings, but not a database\n"
                                                              << std::string(600, 'x');
    std::ofstream(root.Path() + "/file") << "x";
    std::filesystem::create_directories(root.Path() + "/regfile");
    std::ofstream(root.Path() + "/regfile/registry") << "x";
    struct Case {
        const char* root;
        const char* named;  // below the temporary folder
    };
    const Case cases[] = {
        {"ok", "ok/registry/HKEY_USERS.db"},
        {"file/root", "file/root/registry"},  // a root below a regular file: fails even for root
        {"regfile", "regfile/registry"},
    };
    for (const Case& c : cases) {
        root.Use(c.root);
        // Path() still gives the temporary folder after Use, which is why `named` repeats the name
        // of the chosen root.
        std::string named = root.Path() + "/" + c.named;
        EXPECT_FALSE(registry::SetDword(Hive::Users, kSection, "Port", 80)) << c.root;
        EXPECT_TRUE(Mentions(named)) << registry::LastError();
        // A damaged hive must not pass for an empty one: the read fails with the path in the error
        // rather than with "no such key".
        EXPECT_FALSE(registry::GetDword(Hive::Users, kSection, "Port")) << c.root;
        EXPECT_TRUE(Mentions(named)) << registry::LastError();
        // Even the root key is denied here, whereas a hive that merely has no file yet reports it
        // as present.
        EXPECT_FALSE(registry::KeyExists(Hive::Users, ""));
        EXPECT_TRUE(registry::EnumSubkeys(Hive::Users, "").empty());
    }
    // The other hive of the same root is not hurt by the broken one.
    root.Use("ok");
    EXPECT_TRUE(registry::SetDword(Hive::LocalMachine, kSection, "Port", 80)) << registry::LastError();
}

// A hive without its file reads as an empty one; only writing makes the file.
TEST(Registry, ReadingAndDeletingCreateNothing) {
    TempRoot root;
    for (Hive hive : {Hive::Users, Hive::LocalMachine, Hive::CurrentUser}) {
        EXPECT_FALSE(registry::GetValue(hive, kSection, "Port"));
        EXPECT_TRUE(Mentions("\\HTTP\\Setup: no such key")) << registry::LastError();
        // The root key exists even without a file, so the complaint is about the value and not
        // about the key.
        EXPECT_FALSE(registry::GetValue(hive, "", "Port"));
        EXPECT_TRUE(Mentions("no value \"Port\"")) << registry::LastError();
        EXPECT_TRUE(registry::KeyExists(hive, ""));
        EXPECT_FALSE(registry::KeyExists(hive, kSection));
        EXPECT_TRUE(registry::EnumSubkeys(hive, "").empty());
        EXPECT_TRUE(registry::EnumValues(hive, "").empty());
        EXPECT_FALSE(registry::DeleteKey(hive, kSection));
        EXPECT_FALSE(registry::DeleteValue(hive, "", "Port"));
    }
    // Not even the registry and user folders may have been made by the calls above.
    EXPECT_TRUE(std::filesystem::is_empty(root.Path()));
    // The first write makes the file, and reads find what it wrote.
    ASSERT_TRUE(registry::SetDword(Hive::Users, kSection, "Port", 80));
    EXPECT_EQ(registry::GetDword(Hive::Users, kSection, "Port"), 80u);
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/registry/HKEY_USERS.db"));
    EXPECT_FALSE(std::filesystem::exists(root.Path() + "/registry/HKEY_LOCAL_MACHINE.db"));
}

TEST(Registry, FollowsTheFileWhenItIsRemoved) {
    TempRoot root;
    ASSERT_TRUE(registry::SetDword(Hive::Users, "K", "old", 1));
    // The process has just written to this hive. On POSIX a removed file stays readable through an
    // open descriptor, so a connection kept without looking at the path again would still find
    // "old".
    std::filesystem::remove_all(root.Path() + "/registry");
    EXPECT_FALSE(registry::GetDword(Hive::Users, "K", "old"));
    ASSERT_TRUE(registry::SetDword(Hive::Users, "K", "new", 2));
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/registry/HKEY_USERS.db"));
    EXPECT_EQ(registry::GetDword(Hive::Users, "K", "new"), 2u);
}

// Writers in several processes and threads at once: every value arrives.
TEST(Registry, ConcurrentWritersLoseNothing) {
    TempRoot root;
    constexpr int kWriters = 4;
    constexpr int kValues = 1000;
    // Each writer has its own names and its own range of numbers: writer 2 stores 2097 as "w2-97".
    // A mixed-up or lost write therefore shows in the checks below.
    auto write = [](int writer, int count) {
        for (int i = 0; i < count; ++i) {
            if (!registry::SetDword(Hive::Users, kSection, Format("w%d-%d", writer, i),
                                    writer * kValues + i)) {
                return false;
            }
        }
        return true;
    };
    // The parent has used the hive before it forks: the children must not share its connection.
    ASSERT_TRUE(registry::CreateKey(Hive::Users, "Before"));
    EXPECT_TRUE(InChildren(kWriters, [&](int w) { return write(w, kValues); }));
    std::vector<std::thread> threads;
    // char and not bool, because vector<bool> packs its elements into shared bytes and the threads
    // would race when storing their results.
    std::vector<char> ok(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        // `w` is captured by value since the loop changes it while the thread runs. Threads act as
        // writers 4 to 7, so their names never meet those of the children, 0 to 3.
        threads.emplace_back([&, w] { ok[w] = write(kWriters + w, kValues / 4); });
    }
    for (std::thread& t : threads)
        t.join();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_TRUE(ok[w]) << "thread " << w;

    std::vector<RegValue> values = registry::EnumValues(Hive::Users, kSection);
    // 4 * 1000 values from the children and 4 * 250 from the threads make 5000.
    EXPECT_EQ(values.size(), size_t{kWriters * kValues + kWriters * kValues / 4});
    for (int w = 0; w < 2 * kWriters; ++w) {
        int count = w < kWriters ? kValues : kValues / 4;
        // Samples every 97th value, which is 11 for each child and 3 for each thread; the size
        // check above already covers the total.
        for (int i = 0; i < count; i += 97) {
            // The capital W is deliberate: names are found whatever their case, also in a hive
            // this full.
            EXPECT_EQ(registry::GetDword(Hive::Users, kSection, Format("W%d-%d", w, i)),
                      uint32_t(w * kValues + i));
        }
    }
}

// Processes that all find the hive missing create it together without refusing anyone.
TEST(Registry, ProcessesCreateANewHiveTogether) {
    TempRoot root;
    // The race exists only while the hive has no file, so each round switches to a fresh root, and
    // does so before forking so that the children inherit it.
    for (int round = 0; round < 20; ++round) {
        std::string name = Format("round%d", round);
        root.Use(name);
        EXPECT_TRUE(InChildren(6, [&](int i) {
            return registry::SetDword(Hive::Users, "K", Format("v%d", i), i);
        })) << name;
        // The names v0 to v5 differ, so fewer than six values would mean that one process replaced
        // the hive another had just made.
        EXPECT_EQ(registry::EnumValues(Hive::Users, "K").size(), 6u) << name;
    }
}
