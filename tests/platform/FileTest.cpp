/*
 * Checks CFile against real files in a temporary folder: the causes its failures carry, reads at
 * the end of a file, and linking, copying and renaming. Constructors and writes report failure by
 * throwing CFileException, Open can fill an error object instead, and the static helpers return an
 * errno value with 0 for success.
 */
#include "platform/File.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/platform/TempRoot.h"

namespace {}  // namespace

TEST(File, ErrorsCarryTheClassLibraryCauses) {
    TempRoot temp;
    struct Case {
        const char* name;
        std::function<void()> action;
        int32_t cause;
    } cases[] = {
        {"missing file", [&] { CFile f(temp.Path() + "/none", CFile::modeRead); },
         CFileException::fileNotFound},
        {"missing folder", [&] { CFile f(temp.Path() + "/no/file", CFile::modeCreate | CFile::modeWrite); },
         CFileException::fileNotFound},
        {"a folder opened for writing", [&] { CFile f(temp.Path(), CFile::modeWrite); },
         CFileException::accessDenied},
        {"full disk",
         [] {
             // On Linux this device can be opened for writing but answers writes with ENOSPC, so a
             // full disk can be tested without filling one.
             CFile f("/dev/full", CFile::modeWrite);
             f.Write("x", 1);
         },
         CFileException::diskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
            EXPECT_NE(e.GetErrorMessage().find(e.m_strFileName), std::string::npos);
        }
    }
    // Starts with `none`, so the cause checked below must have been filled in by Open, which here
    // returns false and doesn't throw.
    CFileException error(CFileException::none, 0, "");
    EXPECT_FALSE(CFile().Open(temp.Path() + "/none", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

TEST(File, WritesReadsAndSeeks) {
    TempRoot temp;
    std::string path = temp.Path() + "/f";
    {
        CFile f(path, CFile::modeCreate | CFile::modeWrite);
        f.Write("hello world", 11);
        f.Flush();
        f.Close();
    }
    CFile f(path, CFile::modeRead);
    EXPECT_EQ(f.GetLength(), 11u);
    char buffer[32];
    EXPECT_EQ(f.Seek(6, CFile::begin), 6u);
    // Five of the 11 bytes lie beyond offset 6. The next read gives 0, which is how the end shows.
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 5u);  // short only at the end
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 0u);
}

TEST(File, LinkOrCopyKeepsTheSourceAndNeverLeavesAPartialTarget) {
    TempRoot temp;
    std::string a = temp.Path() + "/a", b = temp.Path() + "/b", c = temp.Path() + "/c";
    Spit(a, "old");
    ASSERT_EQ(CFile::LinkOrCopy(a, b), 0);
    ASSERT_EQ(CFile::CopyFile(a, c), 0);
    // Replacing the source by rename leaves both second names with the old content.
    Spit(a + ".new", "new");
    // The rename puts a new file under the name `a`. Writing into the old one in place could
    // change `b` too, since both names may share one file.
    ASSERT_EQ(CFile::Rename(a + ".new", a), 0);
    EXPECT_EQ(Slurp(a), "new");
    EXPECT_EQ(Slurp(b), "old");
    EXPECT_EQ(Slurp(c), "old");
    // A target that exists is not replaced, so `b` keeps its content.
    EXPECT_EQ(CFile::LinkOrCopy(a, b), EEXIST);
    EXPECT_EQ(CFile::CopyFile(temp.Path() + "/none", temp.Path() + "/d"), ENOENT);
    EXPECT_FALSE(CFile::Exists(temp.Path() + "/d"));
    EXPECT_FALSE(CFile::Exists(temp.Path() + "/d.copy"));
    EXPECT_EQ(CFile::Remove(temp.Path() + "/none"), ENOENT);
    EXPECT_EQ(CFile::SyncFolderOf(a), 0);
}
