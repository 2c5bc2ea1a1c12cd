// "Copying File" over the real worker: the bars and texts follow the copy, Cancel stops it in the
// second file and leaves only the first, and the picture is taken while the copy is held mid-file.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "client-setup/widgets/CopyProgressDlg.h"
#include "tests/client-setup/flow/SetupFakes.h"
#include "tests/ui/QtTestApp.h"

namespace {

namespace fs = std::filesystem;

// Runs real copies between temporary folders under the progress dialog and checks both the texts
// shown and the files left on disk. In the cancelled copy, the job's chunk hook parks the worker
// at a known byte and raises `held`; a timer on the dialog's thread sees that, checks the frozen
// texts, clicks Cancel and sets `release`. Both flags are atomic because the two threads share
// them. The other copy runs undisturbed to its end.
TEST(CopyProgressDlg, CancelInTheSecondFileLeavesOnlyTheFirst) {
    SetupTree tree;
    tree.MakeFile(tree.Program("BFClientSetup"), 1024 * 1024, 0755);
    tree.MakeFile(tree.Program("BFBrowser.ini"), 1024 * 1024);
    tree.MakeFile(tree.Program("SpindrelMonitor"), 1000);
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    CCopyPlan plan{{}, disk};
    for (const char* name : {"BFClientSetup", "BFBrowser.ini", "SpindrelMonitor"})
        plan.items.push_back({tree.Program(name), name, fs::file_size(tree.Program(name))});

    // The worker slows down in the second file so each step is shown, and waits at its fifth chunk.
    std::atomic<bool> held{false}, release{false};
    CCopyJob job(plan);
    job.SetChunkHook([&](size_t index, uint64_t position) {
        if (index != 1) return;
        // kChunk is 65,536 bytes, so the fifth chunk ends at 327,680 of 1,048,576, which is 31.25%
        // and shown as 31%. Overall it is 1,048,576 + 327,680 = 1,376,256 of 2,098,152, shown as
        // 65%.
        if (position == 5 * CCopyJob::kChunk) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(260));
        }
    });
    CCopyProgressDlg dialog(job);
    bool shot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!held || shot) return;
        // Set before processEvents, which can fire the timer again and enter this function a
        // second time.
        shot = true;
        // Lets progress already queued for the dialog arrive before its texts are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.windowTitle(), "Copying BFBrowser.ini");
        EXPECT_EQ(dialog.FileText()->text(), "327,680 of 1,048,576 bytes (31%)");
        EXPECT_TRUE(dialog.OverallText()->text().startsWith("1,376,256 of 2,098,152 bytes (65%)"));
        EXPECT_TRUE(dialog.EstimateText()->text().startsWith("Estimated completion: "))
            << dialog.EstimateText()->text().toStdString();
        EXPECT_TRUE(dialog.grab().save("BFClientSetup-copying-file.png"));
        dialog.CancelButton()->click();
        EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        // Comes after the click, so the worker wakes with the cancel already requested.
        release = true;
    });
    // Has to start before Run, which returns only once the copy has ended.
    poll.start(10);
    CCopyOutcome outcome = dialog.Run();
    EXPECT_TRUE(shot);
    EXPECT_FALSE(outcome.copied);
    // A cancel is no error: `copied` is false and the message stays empty.
    EXPECT_EQ(outcome.error, "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk))
        names.push_back(entry.path().filename().string());
    // The half-written second file is gone and the third was never left there.
    EXPECT_EQ(names, std::vector<std::string>{"BFClientSetup"});
    EXPECT_EQ(Slurp(disk + "/BFClientSetup"), Slurp(tree.Program("BFClientSetup")));
}

TEST(CopyProgressDlg, AWholeCopyClosesTheDialog) {
    SetupTree tree;
    // An empty file has no bytes to report but must still be created.
    tree.MakeFile(tree.Program("a"), 0);
    tree.MakeFile(tree.Program("b"), 200 * 1024);
    std::string disk = tree.root.Path() + "/disk";
    fs::create_directories(disk);
    CCopyJob job({{{tree.Program("a"), "a", 0}, {tree.Program("b"), "b", 200 * 1024}}, disk});
    CCopyProgressDlg dialog(job);
    CCopyOutcome outcome = dialog.Run();
    EXPECT_TRUE(outcome.copied);
    // The text keeps the last file's figures: 200 * 1024 = 204,800.
    EXPECT_EQ(dialog.FileText()->text(), "204,800 of 204,800 bytes (100%)");
    EXPECT_EQ(fs::file_size(disk + "/a"), 0u);
    EXPECT_EQ(Slurp(disk + "/b"), Slurp(tree.Program("b")));
}

}  // namespace
