// Where the uninstall finds the programs it runs and the files it deletes, in a folder tree of the
// test's own.
#include "removal/RemovalPlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/TempRoot.h"

namespace {

using Paths = std::vector<std::string>;

// chmod sets the mode exactly, whatever the umask took away when the file was made.
void MakeFile(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Spit(path, "#!/bin/sh\n");
    chmod(path.c_str(), mode);
}

TEST(RemovalPlaces, ProgramsInOrderOfTheirCandidates) {
    TempRoot root;
    const std::string r = root.Path();
    for (const char* folder : {"/bin1", "/bin2", "/program", "/app"})
        std::filesystem::create_directories(r + folder);
    // bin2 is filled before bin1, so the expected order can only come from the search path, not
    // from the age of the files.
    MakeFile(r + "/bin2/Everywhere", 0755);
    MakeFile(r + "/bin1/Everywhere", 0755);
    MakeFile(r + "/program/Everywhere", 0755);
    MakeFile(r + "/app/Everywhere", 0755);
    MakeFile(r + "/app/OnlyApp", 0755);
    MakeFile(r + "/program/OnlyProgram", 0755);
    // A file without the execute bit must not end the search: the one in bin2 is still found.
    MakeFile(r + "/bin1/NotExecutable", 0644);
    MakeFile(r + "/bin2/NotExecutable", 0755);
    std::filesystem::create_directories(r + "/bin1/AFolder");
    MakeFile(r + "/cwd/InCurrentFolder", 0755);
    ASSERT_EQ(chdir((r + "/cwd").c_str()), 0);

    // The path has an empty entry, a trailing slash that must not double in the result, and a
    // missing folder. Only the first match on the path counts; the two fixed folders each add
    // their own.
    CRemovalPlaces places(":" + r + "/bin1/:" + r + "/missing:" + r + "/bin2", r + "/program", r + "/app");
    struct Case {
        const char* name;
        Paths expected;
    };
    const Case cases[] = {
        {"Everywhere", {r + "/bin1/Everywhere", r + "/program/Everywhere", r + "/app/Everywhere"}},
        {"OnlyApp", {r + "/app/OnlyApp"}},
        {"OnlyProgram", {r + "/program/OnlyProgram"}},
        {"NotExecutable", {r + "/bin2/NotExecutable"}},
        {"AFolder", {}},
        // An empty search path entry would be the current folder.
        {"InCurrentFolder", {}},
        {"Nowhere", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places.Programs(c.name), c.expected) << c.name;
    EXPECT_EQ(CRemovalPlaces("", "", "").Programs("Everywhere"), Paths{});
    // The current folder belongs to the whole process, so later tests must not inherit this one.
    EXPECT_EQ(chdir("/"), 0);
}

TEST(RemovalPlaces, MonitorEngineFilesNeverInTheCurrentFolder) {
    TempRoot root;
    const std::string spindrel = root.Path() + "/Spindrel/Spindrel.IpRanges";
    // None of these files exists: the candidates are listed unchecked, and the search path adds
    // none.
    EXPECT_EQ(CRemovalPlaces("/usr/bin", "/opt/q", "/srv/app").MonitorEngineFiles("Spindrel.IpRanges"),
              (Paths{spindrel, "/opt/q/Spindrel.IpRanges", "/srv/app/Spindrel.IpRanges"}));
    // An unknown folder gives no candidate.
    EXPECT_EQ(CRemovalPlaces("/usr/bin", "", "").MonitorEngineFiles("Spindrel.IpRanges"), Paths{spindrel});
}

}  // namespace
