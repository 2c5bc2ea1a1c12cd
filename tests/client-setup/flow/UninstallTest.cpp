// "-uninstall": the ini kept on a disk that travels, deleted elsewhere; the monitor told to stop; its
// entries and the engine's keys gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/MonitorInstall.h"
#include "client-setup/core/RemovableFolder.h"
#include "client-setup/core/Uninstall.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "tests/client-setup/flow/SetupFakes.h"

namespace {

namespace fs = std::filesystem;

// Checks how the folder's mount is found in mountinfo text, and what an uninstall removes and
// keeps. The fixture seeds keys, the monitor's launchers and a neighbouring launcher, so their
// absence or presence afterwards means something. The tests then vary the program folder or the
// waiting time, call RunUninstall, and finish with the same check of what must be gone. The places
// are read at the moment of the call, so a test that moves the program folder must do so before it
// writes the ini.
struct MountCase {
    const char* path;
    const char* point;
    const char* type;
};

TEST(RemovableFolder, TheDeepestMountHoldsThePath) {
    // In mountinfo the type follows the lone dash, and a space in a mount point is written as
    // octal \040, which has to be decoded before paths are compared. The last line has none of the
    // fields and must be passed over without spoiling the rest.
    const char* mountinfo =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 0:5 / /mnt rw - tmpfs none rw\n"
        "31 30 0:6 / /mnt/stick rw shared:5 - vfat /dev/sdb1 rw\n"
        "32 22 0:7 / /media/u/My\\040Disk rw - vfat /dev/sdc1 rw\n"
        "33 22 0:8 / /srv/share rw - fuse.sshfs host:/ rw\n"
        "garbage\n";
    // /mnt/stick/x lies under /, /mnt and /mnt/stick, and the longest wins. /mnt/sticky shares the
    // letters of /mnt/stick but not the folder, so a match has to end at a slash or at the path's
    // end, which leaves /mnt.
    const MountCase cases[] = {
        {"/home/u", "/", "ext4"},
        {"/mnt/stick/x", "/mnt/stick", "vfat"},
        {"/mnt/sticky", "/mnt", "tmpfs"},
        {"/media/u/My Disk/BFClientSetup", "/media/u/My Disk", "vfat"},
        {"/srv/share", "/srv/share", "fuse.sshfs"},
    };
    for (const MountCase& c : cases) {
        removable_folder::Mount mount = removable_folder::MountOf(mountinfo, c.path);
        EXPECT_EQ(mount.point, c.point) << c.path;
        EXPECT_EQ(mount.type, c.type) << c.path;
    }
}

class UninstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Seeded so that the later check for missing keys cannot pass merely because they were
        // never there.
        engine_keys::SetInt("HTTP\\Setup", "Port", 80);
        registry::SetDword(Hive::Users, engine_keys::kConfigProgramKey, "Port", 913);
        for (const std::string& folder : {monitor_install::AutostartFolder(tree.places),
                                          monitor_install::ApplicationsFolder(tree.places)}) {
            fs::create_directories(folder);
            // The content is no real launcher: removal has to go by the file's name.
            Spit(folder + "/Vantorix.desktop", "x");
        }
        Spit(tree.places.configHome + "/autostart/Other.desktop", "kept");
    }
    // With a wait of 0 the tests that do not watch the stop mutexes are not slowed down.
    void Uninstall(int waitMs = 0) { RunUninstall(tree.places, prompts, waitMs); }
    void ExpectRestored() {
        EXPECT_FALSE(fs::exists(tree.places.configHome + "/autostart/Vantorix.desktop"));
        EXPECT_FALSE(fs::exists(tree.places.dataHome + "/applications/Vantorix.desktop"));
        EXPECT_TRUE(fs::exists(tree.places.configHome + "/autostart/Other.desktop"));
        EXPECT_FALSE(registry::KeyExists(Hive::Users, engine_keys::kEngineKey));
        EXPECT_FALSE(registry::KeyExists(Hive::Users, engine_keys::kConfigProgramKey));
        // The deletion must end at the program's own keys and leave this shared one.
        EXPECT_TRUE(registry::KeyExists(Hive::Users, ".DEFAULT\\Software\\Quobrel Software"));
        EXPECT_TRUE(prompts.texts.empty());
    }

    SetupTree tree;
    RecordingPrompts prompts;
};

TEST_F(UninstallTest, DeletesTheIniOfAnOrdinaryFolder) {
    Spit(tree.Program("BFBrowser.ini"), "[Brackenfold]\n");
    Uninstall();
    EXPECT_FALSE(fs::exists(tree.Program("BFBrowser.ini")));
    ExpectRestored();
}

TEST_F(UninstallTest, KeepsTheIniOfADiskMountedUnderMnt) {
    // Outside a namespace of its own, the mount would cover the machine's real /mnt.
    if (!InOwnMountNamespace()) GTEST_SKIP() << "no mount namespace of our own to mount a tmpfs in";
    ASSERT_EQ(::mount("stick", "/mnt", "tmpfs", 0, "size=1m"), 0);
    // Program() builds its paths from this field, so it is changed before the ini is written and
    // before the uninstall runs.
    tree.places.programFolder = "/mnt/Client Disk";
    fs::create_directories(tree.places.programFolder);
    Spit(tree.Program("BFBrowser.ini"), "[Brackenfold]\n");
    EXPECT_TRUE(removable_folder::IsRemovableOrShare(tree.places.programFolder));
    Uninstall();
    EXPECT_TRUE(fs::exists(tree.Program("BFBrowser.ini")));
    ExpectRestored();
    ::umount2("/mnt", MNT_DETACH);
}

TEST_F(UninstallTest, TheMonitorsSeeTheirStopMutexes) {
    std::atomic<bool> done{false}, monitorSaw{false}, engineSaw{false};
    // RunUninstall blocks while it holds the mutexes, so a second thread has to look for them. It
    // polls every 10 ms within a wait of 500 ms, and the flags stay true once set, because the
    // mutexes are gone again by the time they are checked.
    std::thread watcher([&] {
        while (!done) {
            monitorSaw = monitorSaw || NamedMutex::Exists("KillSpindrelMonitor");
            engineSaw = engineSaw || NamedMutex::Exists("KillSpindrel");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Uninstall(500);
    // Set before the join, or the watcher's loop would not end.
    done = true;
    watcher.join();
    EXPECT_TRUE(monitorSaw);
    EXPECT_TRUE(engineSaw);
    // The stop signal must not outlast the uninstall.
    EXPECT_FALSE(NamedMutex::Exists("KillSpindrelMonitor"));
    ExpectRestored();
}

}  // namespace
