/*
 * Checks how environment variables become absolute folders, and how folders get made. Each test
 * sets up a TempRoot, then changes QUOBREL_ROOT or HOME and asks again, so an answer remembered
 * from before such a change would fail. Environment and working folder belong to the whole
 * process.
 */
#include "platform/Paths.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>

#include "tests/platform/TempRoot.h"

TEST(Paths, EverythingLivesBelowTheRootVariable) {
    TempRoot temp;
    const std::string& root = temp.Path();
    EXPECT_EQ(paths::Root(), root);
    EXPECT_EQ(paths::RegistryDir(), root + "/registry");
    EXPECT_EQ(paths::LocksDir(), root + "/locks");
    EXPECT_EQ(paths::DeliverableDir("Brackenfold"), root + "/Brackenfold");
    EXPECT_EQ(paths::CurrentUserDir(), root + "/user");

    // Relative or untidy roots are made absolute once, so a change of working folder moves nothing.
    temp.Use("a/../b/");
    EXPECT_EQ(paths::Root(), root + "/b");
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(root);
    // Set directly to a relative name, which resolves against the working folder just entered and
    // gives root + "/rel".
    setenv("QUOBREL_ROOT", "rel", 1);
    EXPECT_EQ(paths::RegistryDir(), root + "/rel/registry");
    std::filesystem::current_path(saved);
}

TEST(Paths, DefaultsWithoutTheRootVariable) {
    TempRoot temp;
    unsetenv("QUOBREL_ROOT");
    const char* oldHome = getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", temp.Path().c_str(), 1);
    // Only the root folder depends on the effective user; the per-user folder below follows HOME
    // for root as well.
    std::string expected = geteuid() == 0 ? "/var/lib/quobrel" : temp.Path() + "/.local/share/quobrel";
    EXPECT_EQ(paths::Root(), expected);
    EXPECT_EQ(paths::LocksDir(), expected + "/locks");
    EXPECT_EQ(paths::CurrentUserDir(), temp.Path() + "/.config/quobrel");
    EXPECT_EQ(paths::RootError(), "");
    // Set but empty is a mistake, not a wish for the default.
    setenv("QUOBREL_ROOT", "", 1);
    EXPECT_NE(paths::RootError().find("QUOBREL_ROOT is set but empty"), std::string::npos);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(Paths, MakeDirsCreatesParentsAndNamesWhatFailed) {
    TempRoot temp;
    std::string error;
    std::string deep = paths::DeliverableDir("Brackenfold") + "/Data/Logs";
    ASSERT_TRUE(paths::MakeDirs(deep, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(paths::MakeDirs(deep, error));  // already there

    std::ofstream(temp.Path() + "/file") << "x";
    // One path is a regular file, the other lies below it; the error must hold the full path asked
    // for.
    for (std::string bad : {temp.Path() + "/file", temp.Path() + "/file/below"}) {
        error.clear();
        EXPECT_FALSE(paths::MakeDirs(bad, error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}
