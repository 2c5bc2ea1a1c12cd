// The client disk and the monitor's installation: the copies on the worker, the space question, a
// cancel that leaves no partial file, the entries and the settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client-setup/core/BrowserSetup.h"
#include "client-setup/core/MonitorInstall.h"
#include "client-setup/core/ProgressText.h"
#include "client-setup/core/SetupStrings.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "tests/client-setup/flow/SetupFakes.h"

namespace {

namespace fs = std::filesystem;

// Runs the building of the client disk and the installing of the monitor on a temporary tree, with
// prompts that record their texts and dialogs that answer from a script. A test sets the state,
// the answers and the folder first, then runs the setup, then compares what was asked and what is
// on disk. A hook called as chunks are copied lets tests cancel or break a copy at an exact point.
// One test drives the copy job directly to cancel it from another thread, and the last checks the
// desktop entry's text alone.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted to compare with a
    // fixed list. It does return hidden entries, so a temporary file left behind would show up
    // too.
    std::sort(names.begin(), names.end());
    return names;
}

class ClientDiskTest : public ::testing::Test {
  protected:
    // The two large files get different modes, 0755 and 0750, so a copy made with one fixed mode
    // would fail the comparison.
    void SetUp() override {
        tree.MakeFile(tree.places.programFile, 700 * 1024, 0755);
        Spit(tree.Program("BFBrowser.ini"),
             "[Brackenfold]\nServer=198.51.100.2\nListenPort=80\nConfigPort=913\n");
        tree.MakeFile(tree.Program("SpindrelMonitor"), 300 * 1024, 0750);
        // An old modification time, set after the file is written because writing would change it.
        // A copy that merely took the current time would then differ.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, tree.places.programFile.c_str(), times, 0);
        state.buildDisk = true;
        // One answer, for the first question. Tests that expect more questions, or a No, replace
        // the list.
        prompts.answers = {CSetupPrompts::kYes};  // build the disk
    }
    // The setup object is made anew from the fixture's members, so whatever a test changes in them
    // before this call takes effect.
    void BuildDisk() { CBrowserSetup(state, tree.places, prompts, dialogs).BuildClientDisk(); }
    // An ASSERT in here leaves this helper, not the calling test: a missing copy ends the
    // comparison and the test's later checks still run.
    void ExpectSameFile(const std::string& from, const std::string& to) {
        struct stat a {
        }, b{};
        ASSERT_EQ(::stat(from.c_str(), &a), 0);
        ASSERT_EQ(::stat(to.c_str(), &b), 0) << to;
        EXPECT_EQ(Slurp(from), Slurp(to)) << to;
        EXPECT_EQ(a.st_mode, b.st_mode) << to;
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << to;
        EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << to;
    }

    SetupTree tree;
    CBrowserSetupState state;
    RecordingPrompts prompts;
    ScriptedDialogs dialogs;
};

TEST_F(ClientDiskTest, CopiesTheThreeFilesWithModesAndTimes) {
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    dialogs.folder = disk;
    BuildDisk();
    EXPECT_EQ(prompts.texts, std::vector<std::string>{setup_text::kBuildDiskQuestion});
    EXPECT_EQ(dialogs.folderPrompts, std::vector<std::string>{setup_text::kPickDiskFolder});
    // The whole listing is compared, so an extra file fails the test as surely as a missing one.
    EXPECT_EQ(Names(disk), (std::vector<std::string>{"BFBrowser.ini", "BFClientSetup", "SpindrelMonitor"}));
    ExpectSameFile(tree.places.programFile, disk + "/BFClientSetup");
    ExpectSameFile(tree.Program("BFBrowser.ini"), disk + "/BFBrowser.ini");
    ExpectSameFile(tree.Program("SpindrelMonitor"), disk + "/SpindrelMonitor");
}

TEST_F(ClientDiskTest, NoAtTheQuestionCopiesNothing) {
    // A folder is on offer as well, so it is the answer alone that stops the copy.
    prompts.answers = {CSetupPrompts::kNo};
    dialogs.folder = tree.root.Path();
    BuildDisk();
    EXPECT_TRUE(dialogs.folderPrompts.empty());
    EXPECT_TRUE(dialogs.plans.empty());
}

TEST_F(ClientDiskTest, MissingFileIsNamedBeforeAnythingIsCopied) {
    // The monitor is the last of the three files to be copied. An empty disk afterwards shows that
    // all of them are looked for before the first copy.
    fs::remove(tree.Program("SpindrelMonitor"));
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    dialogs.folder = disk;
    BuildDisk();
    // Asserted, because the next line reads the second text.
    ASSERT_EQ(prompts.texts.size(), 2u);
    EXPECT_EQ(prompts.texts[1], Format(setup_text::kFileMissing, "SpindrelMonitor"));
    EXPECT_TRUE(Names(disk).empty());
}

TEST_F(ClientDiskTest, SmallDiskAsksForSpaceAndNoStops) {
    TmpfsFolder disk(tree.root.Path() + "/mnt", "512k");
    if (disk.path.empty()) GTEST_SKIP() << "no mount namespace of our own to mount a tmpfs in";
    dialogs.folder = disk.path;
    // Yes to building, Yes to the space question, which checks again and finds the disk still too
    // small, then No. That is why the same question is expected twice.
    prompts.answers = {CSetupPrompts::kYes, CSetupPrompts::kYes, CSetupPrompts::kNo};
    BuildDisk();
    // The program file alone is 700 KB against a disk of 512 KB, so the three files can't fit.
    uint64_t total = fs::file_size(tree.places.programFile) + fs::file_size(tree.Program("BFBrowser.ini")) +
                     fs::file_size(tree.Program("SpindrelMonitor"));
    // Measured after the run, and equal to what the question showed because nothing was written to
    // the disk.
    uint64_t free = *FreeSpace(disk.path);
    std::string question = Format(setup_text::kNoSpace, progress_text::GroupedInt(total).c_str(),
                                  progress_text::GroupedInt(free).c_str());
    EXPECT_EQ(prompts.texts, (std::vector<std::string>{setup_text::kBuildDiskQuestion, question, question}));
    EXPECT_TRUE(dialogs.plans.empty());
    EXPECT_TRUE(Names(disk.path).empty());
}

TEST_F(ClientDiskTest, CancelInTheSecondFileLeavesNeitherPartNorTemporary) {
    // The setup program is large so that its copy takes many chunks; the cancel comes in the ini's.
    tree.MakeFile(tree.places.programFile, 5 * 1024 * 1024 + 17, 0755);
    // Three chunks and 5 bytes: left alone, this file would take four steps, so a cancel after the
    // first falls in the middle of it.
    tree.MakeFile(tree.Program("BFBrowser.ini"), 3 * CCopyJob::kChunk + 5);
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    dialogs.folder = disk;
    // Records the file index at each hook call, to show afterwards how far the copy went.
    std::vector<size_t> seen;
    dialogs.hook = [&seen](CCopyJob& job, size_t index, uint64_t position) {
        seen.push_back(index);
        if (index == 1 && position == CCopyJob::kChunk) job.Cancel();
    };
    BuildDisk();
    // The first file was complete before the cancel and stays; the ini leaves neither a part nor a
    // temporary.
    EXPECT_EQ(Names(disk), std::vector<std::string>{"BFClientSetup"});
    ExpectSameFile(tree.places.programFile, disk + "/BFClientSetup");
    // One call for the ini and none for the monitor: the cancel took effect before another chunk
    // was copied.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2u), 0);
    EXPECT_EQ(prompts.texts.size(), 1u) << "a cancel is no failure to report";
}

TEST_F(ClientDiskTest, CancelFromTheDialogsThreadStopsTheWorker) {
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    // Each entry holds the source, the name on the disk and the size; the target folder comes
    // last.
    CCopyPlan plan{{{tree.places.programFile, "BFClientSetup", fs::file_size(tree.places.programFile)},
                    {tree.Program("SpindrelMonitor"), "SpindrelMonitor",
                     fs::file_size(tree.Program("SpindrelMonitor"))}},
                   disk};
    // Two flags shared by the worker and this thread. The worker reports that it is in the second
    // file and then waits in the hook, so the cancel arrives mid-file however fast the copy runs.
    std::atomic<bool> inSecond{false}, cancelled{false};
    CCopyJob job(plan);
    // Set before Start(), so the worker has the hook from its first chunk.
    job.SetChunkHook([&](size_t index, uint64_t) {
        if (index != 1) return;
        inSecond = true;
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    job.Start();
    while (!inSecond)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cancel first, release second. The other way round, the worker could finish the file before
    // the cancel was made.
    job.Cancel();
    cancelled = true;
    CCopyOutcome outcome = job.Wait();
    // Not copied and no error text: that pair is how a cancel differs from a failed copy.
    EXPECT_FALSE(outcome.copied);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(Names(disk), std::vector<std::string>{"BFClientSetup"});
}

TEST_F(ClientDiskTest, FailedCopyIsReportedAndLeavesNoTemporary) {
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    dialogs.folder = disk;
    // The ini turns into a folder between the plan and its copy: it cannot be read.
    dialogs.hook = [this](CCopyJob&, size_t index, uint64_t position) {
        // Done at the first chunk of the first file, when the plan already includes the ini but
        // its copy hasn't begun.
        if (index == 0 && position == CCopyJob::kChunk) {
            fs::remove(tree.Program("BFBrowser.ini"));
            fs::create_directory(tree.Program("BFBrowser.ini"));
        }
    };
    BuildDisk();
    // The program file finished and stays. The monitor, next after the ini, is not copied once the
    // ini has failed.
    EXPECT_EQ(Names(disk), std::vector<std::string>{"BFClientSetup"});
    ASSERT_EQ(prompts.texts.size(), 2u);
    // Just the file's name is looked for, so the rest of the message may change.
    EXPECT_NE(prompts.texts[1].find("BFBrowser.ini"), std::string::npos) << prompts.texts[1];
}

TEST_F(ClientDiskTest, ClientInstallsCopiesAndStartsTheMonitor) {
    // A monitor that says it was started, from its working folder.
    Spit(tree.Program("SpindrelMonitor"), "#!/bin/sh\necho started >\"$PWD/started\"\n");
    ::chmod(tree.Program("SpindrelMonitor").c_str(), 0755);
    // The blank in the folder's name makes both the start and the Exec line depend on correct
    // quoting.
    std::string folder = tree.root.Path() + "/Vantorix folder";
    fs::create_directories(folder);
    dialogs.folder = folder;
    state.ieNewHost = "198.51.100.2";
    CBrowserSetup(state, tree.places, prompts, dialogs).InstallMonitor();
    EXPECT_TRUE(prompts.texts.empty()) << prompts.texts.front();
    // The folder dialog opens at the default place under the home folder, which has to exist by
    // then even though another folder is picked.
    EXPECT_EQ(dialogs.folderStarts,
              std::vector<std::string>{tree.places.home + "/.local/opt/Quobrel/Vantorix"});
    EXPECT_TRUE(fs::is_directory(dialogs.folderStarts[0]));
    ExpectSameFile(tree.Program("SpindrelMonitor"), folder + "/SpindrelMonitor");
    // The monitor runs as a process of its own, so its mark may appear after InstallMonitor()
    // returns. The loop allows 200 waits of 50 ms, 10 seconds in all.
    for (int i = 0; i < 200 && !fs::exists(folder + "/started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(folder + "/started"));

    const char* setupKey = "Software\\Quobrel Software\\Vantorix\\Setup";
    EXPECT_EQ(registry::GetString(Hive::CurrentUser, setupKey, "EngineIPAddr"), "198.51.100.2");
    EXPECT_EQ(registry::GetDword(Hive::CurrentUser, setupKey, "ShowAds"), 0u);
    // The same entry is expected twice: in autostart, so the monitor starts with the session, and
    // among the applications.
    std::string entry = monitor_install::DesktopEntry(folder + "/SpindrelMonitor", folder);
    EXPECT_EQ(Slurp(tree.places.configHome + "/autostart/Vantorix.desktop"), entry);
    EXPECT_EQ(Slurp(tree.places.dataHome + "/applications/Vantorix.desktop"), entry);
    EXPECT_NE(entry.find("Exec=\"" + folder + "/SpindrelMonitor\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find(std::string("Comment=") + setup_text::kMonitorComment), std::string::npos);
}

TEST_F(ClientDiskTest, ServerInstallsInPlaceWithoutCopyOrStart) {
    // Written before the installation runs; the ShowAds of 1 expected below goes with it, where
    // the client's test sets no Guardian and expects 0.
    registry::SetDword(Hive::Users, ".DEFAULT\\Software\\Quobrel Software\\Brackenfold Trevallo\\Settings",
                       "Guardian", 1);
    state.server = true;
    state.ieNewHost = "localhost";
    CBrowserSetup(state, tree.places, prompts, dialogs).InstallMonitor();
    EXPECT_TRUE(dialogs.folderPrompts.empty());
    EXPECT_TRUE(dialogs.plans.empty());
    // With no copy made, the entry has to start the monitor from the program folder itself.
    std::string entry = Slurp(tree.places.configHome + "/autostart/Vantorix.desktop");
    EXPECT_NE(entry.find("Exec=\"" + tree.Program("SpindrelMonitor") + "\""), std::string::npos) << entry;
    const char* setupKey = "Software\\Quobrel Software\\Vantorix\\Setup";
    EXPECT_EQ(registry::GetString(Hive::CurrentUser, setupKey, "EngineIPAddr"), "localhost");
    EXPECT_EQ(registry::GetDword(Hive::CurrentUser, setupKey, "ShowAds"), 1u);
}

TEST_F(ClientDiskTest, NoMonitorCopyInstallsNothing) {
    state.noMonitorCopy = true;
    CBrowserSetup(state, tree.places, prompts, dialogs).InstallMonitor();
    // Even the autostart folder must be absent, not just the entry in it.
    EXPECT_FALSE(fs::exists(tree.places.configHome + "/autostart"));
}

struct EntryCase {
    const char* exe;
    const char* exec;
};

TEST(MonitorEntry, ExecQuotesWhatTheSpecificationReserves) {
    // Two layers of escaping apply. Inside the quotes "$", "`", the double quote and the backslash
    // each get a backslash; then each backslash is doubled, as in any string value of a desktop
    // file. So "$" ends up behind two backslashes and one backslash becomes four, which this
    // source has to write as eight. "%" is doubled because a single one starts a field code.
    const EntryCase cases[] = {
        {"/opt/a b/SpindrelMonitor", "Exec=\"/opt/a b/SpindrelMonitor\"\n"},
        {"/o$t/`x`/\"q\"/SpindrelMonitor", "Exec=\"/o\\\\$t/\\\\`x\\\\`/\\\\\"q\\\\\"/SpindrelMonitor\"\n"},
        {"/a\\b/100%/SpindrelMonitor", "Exec=\"/a\\\\\\\\b/100%%/SpindrelMonitor\"\n"},
    };
    for (const EntryCase& c : cases)
        EXPECT_NE(monitor_install::DesktopEntry(c.exe, "/opt").find(c.exec), std::string::npos)
            << monitor_install::DesktopEntry(c.exe, "/opt");
}

}  // namespace
