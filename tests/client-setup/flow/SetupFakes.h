// Answers for the set-up's questions and dialogs, and a program folder in a temporary tree.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client-setup/core/CopyJob.h"
#include "client-setup/core/SetupDialogs.h"
#include "client-setup/core/SetupPlaces.h"
#include "client-setup/core/SetupPrompts.h"
#include "tests/platform/TempRoot.h"

// Records every text; answers from a queue, then with `otherwise`.
class RecordingPrompts : public CSetupPrompts {
  public:
    Answer Ask(const std::string& text, Buttons) override {
        texts.push_back(text);
        if (answers.empty()) return otherwise;
        Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> texts;
    std::deque<Answer> answers;
    Answer otherwise = kNo;
};

class ScriptedDialogs : public CSetupDialogs {
  public:
    std::optional<std::string> BrowseForFolder(const std::string& prompt, const std::string& start) override {
        folderPrompts.push_back(prompt);
        folderStarts.push_back(start);
        return folder;
    }
    std::optional<CPickedAddress> PickAddress(const std::vector<std::string>& addresses,
                                              const std::string& preselected, bool bind) override {
        offered.push_back(addresses);
        preselections.push_back(preselected);
        binds.push_back(bind);
        if (picks.empty()) return std::nullopt;
        CPickedAddress pick = picks.front();
        picks.pop_front();
        return pick;
    }
    // The real worker, waited for here; `hook` sees every chunk.
    CCopyOutcome Copy(const CCopyPlan& plan) override {
        plans.push_back(plan);
        CCopyJob job(plan);
        if (hook)
            job.SetChunkHook([&job, this](size_t index, uint64_t position) { hook(job, index, position); });
        job.Start();
        return job.Wait();
    }

    std::optional<std::string> folder;
    std::vector<std::string> folderPrompts, folderStarts;
    std::deque<CPickedAddress> picks;
    std::vector<std::vector<std::string>> offered;
    std::vector<std::string> preselections;
    std::vector<bool> binds;
    std::vector<CCopyPlan> plans;
    std::function<void(CCopyJob&, size_t, uint64_t)> hook;
};

// A QUOBREL_ROOT, a home and a program folder holding the files the set-up copies.
struct SetupTree {
    TempRoot root;
    CSetupPlaces places;

    SetupTree() {
        places.home = root.Path() + "/home";
        places.configHome = places.home + "/.config";
        places.dataHome = places.home + "/.local/share";
        places.programFolder = root.Path() + "/program";
        places.programFile = places.programFolder + "/BFBrowserSetup";
        std::filesystem::create_directories(places.home);
        std::filesystem::create_directories(places.programFolder);
    }
    std::string Program(const std::string& name) const { return places.programFolder + "/" + name; }
    // A file of `size` bytes of a pattern, with its mode.
    void MakeFile(const std::string& path, size_t size, mode_t mode = 0644) const {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 4096);
        Spit(path, bytes);
        ::chmod(path.c_str(), mode);
    }
};

// A tmpfs of `size` mounted at a new folder below `parent`; empty when this process may not mount.
inline std::string MountTmpfs(const std::string& parent, const std::string& size) {
    std::filesystem::create_directories(parent);
    std::string folder = parent + "/disk-XXXXXX";
    if (!mkdtemp(folder.data())) return "";
    std::string options = "size=" + size;
    if (::mount("client-disk", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return "";
    return folder;
}

// Mounting is only for a test in the mount namespace tests/own-network.sh makes (its /run/netns).
inline bool InOwnMountNamespace() {
    return Slurp("/proc/self/mountinfo").find(" netns-of-test ") != std::string::npos;
}

// Unmounted and removed when it goes.
struct TmpfsFolder {
    std::string path;
    TmpfsFolder(const std::string& parent, const std::string& size) {
        if (InOwnMountNamespace()) path = MountTmpfs(parent, size);
    }
    ~TmpfsFolder() {
        if (path.empty()) return;
        ::umount2(path.c_str(), MNT_DETACH);
        ::rmdir(path.c_str());
    }
};
