/*
 * Tests saving and loading a record through files that can be damaged, missing or cut off at any
 * moment. A save leaves the previous image as ".Backup"; a load moves an unreadable file to ".Bad"
 * and goes on to the backup. ReportLog hooks into the reports made on the way, while Version and
 * ReadVersion write and recognize images by a version number. The last test kills real child
 * processes in the middle of a save and looks at what is left.
 */
#include "shared/records/SafeSave.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "tests/platform/TempRoot.h"
#include "tests/shared/TestRecord.h"

namespace {

struct Reported {
    uint32_t code;
    uint32_t detail;
    std::string text;
};

// Collects what the safe-save code reports, for one test.
class ReportLog {
  public:
    // The hook keeps a pointer to this object, so the destructor has to take the hooks out again
    // before m_reports is gone.
    explicit ReportLog(std::function<void()> diskFull = {}) {
        safesave::SetHooks({[this](uint32_t code, uint32_t detail, const std::string& text) {
                                m_reports.push_back({code, detail, text});
                            },
                            std::move(diskFull)});
    }
    ~ReportLog() { safesave::SetHooks({}); }

    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const Reported& r : m_reports)
            codes.push_back(r.code);
        return codes;
    }
    std::vector<std::string> Texts(uint32_t code) const {
        std::vector<std::string> texts;
        for (const Reported& r : m_reports)
            if (r.code == code) texts.push_back(r.text);
        return texts;
    }
    const std::vector<Reported>& All() const { return m_reports; }

  private:
    std::vector<Reported> m_reports;
};

// Repeats the version in every part of the record: version 2 is named "v2", counts 2 and has lines
// of the letter c. An image mixed from two versions therefore contradicts itself, which
// ReadVersion detects.
CTestRecord Version(uint32_t version, size_t lines = 3, size_t width = 10) {
    CTestRecord r;
    r.m_name = "v" + std::to_string(version);
    r.m_count = version;
    for (size_t i = 0; i < lines; ++i)
        r.m_lines.push_back(std::string(width, static_cast<char>('a' + version % 26)));
    return r;
}

std::string Saved(uint32_t version) {
    TempRoot temp;
    std::string path = temp.Path() + "/image";
    CTestRecord r = Version(version);
    EXPECT_TRUE(safesave::Save(r, path));
    // The bytes are read before temp goes out of scope, so callers can place the image wherever
    // they need it.
    return Slurp(path);
}

// The record read from `path` directly (no backup handling): its version, or -1 when unreadable or
// inconsistent.
int ReadVersion(const std::string& path) {
    // An unopenable file and a broken archive both throw a CException and end as -1. An image that
    // loads must still agree with itself: "v7" with a count of 8 gives -1 too.
    try {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        CTestRecord r;
        r.Serialize(ar);
        uint32_t dummy;
        if (ar.Read(&dummy, 1) != 0) return -1;  // trailing bytes: a mix of two images
        for (const std::string& line : r.m_lines)
            if (line != r.m_lines.front()) return -1;
        if (r.m_name != "v" + std::to_string(r.m_count)) return -1;
        return static_cast<int>(r.m_count);
    } catch (const CException&) {
        return -1;
    }
}

}  // namespace

TEST(SafeSave, SavingTwiceKeepsTheImageBeforeAsBackup) {
    TempRoot temp;
    ReportLog log;
    std::string path = temp.Path() + "/Brackenfold.Users";
    // A temporary file left by an earlier save must not get in the way of the next one or survive
    // it.
    Spit(path + ".Temp", "stale");
    for (uint32_t v : {1, 2}) {
        CTestRecord r = Version(v);
        // Starts at -1 so that the check shows a successful save sets the cause to 0.
        int32_t cause = -1;
        EXPECT_TRUE(safesave::Save(r, path, &cause));
        EXPECT_EQ(cause, 0);
    }
    EXPECT_EQ(ReadVersion(path), 2);
    EXPECT_EQ(ReadVersion(path + ".Backup"), 1);
    EXPECT_FALSE(CFile::Exists(path + ".Temp"));
    EXPECT_TRUE(log.All().empty());

    CTestRecord loaded;
    EXPECT_TRUE(safesave::Load(loaded, path));
    EXPECT_EQ(loaded.m_count, 2u);
}

// Files are described as: "" absent, "bad" a truncated image, or a version number.
TEST(SafeSave, LoadSetsBadFilesAsideAndFallsBackToTheBackup) {
    struct Case {
        const char* name;
        std::string file, backup;
        bool loaded;
        uint32_t version;  // when loaded
        // The reports in order: 9 for an image that fails to load, 1 for each rename. With both
        // files bad, {9, 1, 1, 9, 1} is: load fails, file to ".Bad", backup into its place, load
        // fails again, that one to ".Bad" as well.
        std::vector<uint32_t> codes;
        std::string fileAfter, backupAfter, badAfter;
    } cases[] = {
        {"good file", "1", "2", true, 1, {}, "1", "2", ""},
        {"no file at all", "", "", false, 0, {}, "", "", ""},
        {"bad file, good backup", "bad", "2", true, 2, {9, 1, 1}, "2", "", "bad"},
        {"bad file, no backup", "bad", "", false, 0, {9, 1}, "", "", "bad"},
        {"bad file, bad backup", "bad", "bad", false, 0, {9, 1, 1, 9, 1}, "", "", "bad"},
        {"missing file, good backup", "", "2", true, 2, {1}, "2", "", ""},
        {"missing file, bad backup", "", "bad", false, 0, {1, 9, 1}, "", "", "bad"},
    };
    // The first 20 bytes of a proper image, so the load starts well and then runs out of data.
    std::string bad = Saved(1).substr(0, 20);
    auto write = [&](const std::string& path, const std::string& what) {
        if (what == "bad") {
            Spit(path, bad);
        } else if (!what.empty()) {
            Spit(path, Saved(std::stoul(what)));
        }
    };
    auto describe = [&](const std::string& path) -> std::string {
        if (!CFile::Exists(path)) return "";
        // Compared with the bad bytes first, because ReadVersion would give -1 for any unreadable
        // file and not tell which one it was.
        if (Slurp(path) == bad) return "bad";
        return std::to_string(ReadVersion(path));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot temp;
        ReportLog log;
        std::string path = temp.Path() + "/Brackenfold.Sites";
        write(path, c.file);
        write(path + ".Backup", c.backup);
        CTestRecord loaded;
        int32_t cause = -1;
        EXPECT_EQ(safesave::Load(loaded, path, &cause), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(loaded.m_count, c.version);
            EXPECT_EQ(cause, 0);
        } else {
            // A load can fail without a cause: with neither file there, nothing is reported and
            // cause is 0. The other failing cases report at least two codes and must give a cause.
            EXPECT_EQ(cause != 0, c.codes.size() > 1);
        }
        EXPECT_EQ(log.Codes(), c.codes);
        EXPECT_EQ(describe(path), c.fileAfter);
        EXPECT_EQ(describe(path + ".Backup"), c.backupAfter);
        EXPECT_EQ(describe(path + ".Bad"), c.badAfter);
    }
}

TEST(SafeSave, ReportsNameTheFilesInTheFixedTexts) {
    TempRoot temp;
    ReportLog log;
    std::string path = temp.Path() + "/data";
    // One byte is too short for an image, so the load fails with endOfFile, and that cause is the
    // detail of the first report. The two renames follow in the order they happen.
    Spit(path, "x");
    Spit(path + ".Backup", Saved(3));
    CTestRecord loaded;
    ASSERT_TRUE(safesave::Load(loaded, path));
    ASSERT_EQ(log.All().size(), 3u);
    EXPECT_EQ(log.All()[0].detail, static_cast<uint32_t>(CArchiveException::endOfFile));
    EXPECT_EQ(log.All()[1].text, "Bad archive renamed from \"" + path + "\" to \"" + path + ".Bad\".");
    EXPECT_EQ(log.All()[1].detail, 0u);
    EXPECT_EQ(log.All()[2].text,
              "Using backup archive for \"" + path + "\" renamed from \"" + path + ".Backup\"");
}

// A record whose image cannot be written for want of space.
class CFullDiskRecord : public CTestRecord {
  public:
    // Writing to /dev/full fails as on a full disk, so the exception leaves Serialize after the
    // record's own data has gone to the archive, in the middle of the save.
    void Serialize(CArchive& ar) override {
        CTestRecord::Serialize(ar);
        CFile full("/dev/full", CFile::modeWrite);
        full.Write("x", 1);
    }
};

TEST(SafeSave, FailedSavesLeaveTheFilesAndReportDiskFullTwice) {
    TempRoot temp;
    int cancelled = 0;
    ReportLog log([&] { ++cancelled; });
    std::string path = temp.Path() + "/Brackenfold.Proxies";
    // Two good saves first, so that both the file and its backup have something to lose.
    CTestRecord one = Version(1), two = Version(2);
    ASSERT_TRUE(safesave::Save(one, path));
    ASSERT_TRUE(safesave::Save(two, path));

    CFullDiskRecord full;
    int32_t cause = 0;
    EXPECT_FALSE(safesave::Save(full, path, &cause));
    EXPECT_EQ(cause, CFileException::diskFull);
    // A full disk gives two reports with the same text and calls the disk-full hook once. The
    // failed save must touch neither version 2 nor its backup 1, and must remove its temporary
    // file.
    EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{9, 10}));
    EXPECT_EQ(log.All()[0].detail, 13u);
    EXPECT_EQ(log.All()[1].text, log.All()[0].text);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(ReadVersion(path), 2);
    EXPECT_EQ(ReadVersion(path + ".Backup"), 1);
    EXPECT_FALSE(CFile::Exists(path + ".Temp"));

    // A file that cannot even be created is reported too, not lost silently.
    std::string nowhere = temp.Path() + "/no such folder/data";
    // The folder is missing, so this failure adds a single 9, and the disk-full hook is not called
    // again.
    EXPECT_FALSE(safesave::Save(two, nowhere, &cause));
    EXPECT_EQ(cause, CFileException::fileNotFound);
    EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{9, 10, 9}));
    EXPECT_EQ(cancelled, 1);
}

// Kills a saving process at random moments: whatever the moment, the data file holds either the
// old or the new image, complete.
TEST(SafeSave, AKilledSaveLeavesTheOldOrTheNewImage) {
    TempRoot temp;
    std::string path = temp.Path() + "/Brackenfold.Users";
    const size_t kLines = 400, kWidth = 500;  // about 200 KB, so a save takes a while
    CTestRecord first = Version(1, kLines, kWidth);
    ASSERT_TRUE(safesave::Save(first, path));

    auto saveInChild = [&](int version) {
        pid_t child = fork();
        if (child == 0) {
            CTestRecord r = Version(version, kLines, kWidth);
            // _exit leaves without running destructors, so the child does not clean up the
            // parent's temp, and it never returns into the test run.
            _exit(safesave::Save(r, path) ? 0 : 1);
        }
        return child;
    };
    // The window covers a whole child's life, measured with a save of the same size.
    auto start = std::chrono::steady_clock::now();
    pid_t calibration = saveInChild(1);
    ASSERT_GT(calibration, 0);
    waitpid(calibration, nullptr, 0);
    auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // Half as long again as the measured save, so that some kills come after the save is done:
    // 4000 microseconds give delays from 0 to 5999. The lower bound of 200 also keeps the modulus
    // below from being zero.
    int64_t window = std::max<int64_t>(saveTime.count() * 3 / 2, 200);

    // The fixed seed repeats the same random numbers on each run; where a kill lands still depends
    // on the scheduler.
    std::mt19937 random(12345);
    int current = 1, completed = 0;
    for (int i = 0; i < 200; ++i) {
        int next = current + 1;
        pid_t child = saveInChild(next);
        // Must stop here when fork fails: kill with -1 would signal every process this user may
        // signal.
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing writes to the file while it is
        // examined. It also reaps a child that had finished before the kill.
        waitpid(child, &status, 0);
        // The file must exist after every kill, so a save may not leave a moment in which the old
        // image is moved away and the new one not yet in place.
        ASSERT_TRUE(CFile::Exists(path)) << "iteration " << i;
        int found = ReadVersion(path);
        ASSERT_TRUE(found == current || found == next) << "iteration " << i << " found " << found;
        if (found == next) ++completed;
        // Goes on from what was found: after a save that was cut off, the next child tries the
        // same version number again.
        current = found;
    }
    // Both outcomes occurred, so the kills did land inside saves.
    EXPECT_GT(completed, 0);
    EXPECT_LT(completed, 200);
    // After 200 kills, whatever they left beside the file must not keep an ordinary load from
    // reading the current version.
    CTestRecord loaded;
    EXPECT_TRUE(safesave::Load(loaded, path));
    EXPECT_EQ(static_cast<int>(loaded.m_count), current);
}
