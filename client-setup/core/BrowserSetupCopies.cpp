// The set-up's steps that copy files: the monitor program onto a client, and the client disk.
#include <sys/stat.h>

#include <filesystem>

#include "client-setup/core/BrowserIni.h"
#include "client-setup/core/BrowserSetup.h"
#include "client-setup/core/MonitorInstall.h"
#include "client-setup/core/ProgressText.h"
#include "client-setup/core/SetupStrings.h"
#include "platform/Format.h"
#include "platform/Paths.h"

namespace {

// PlanCopy takes this name from programFile, the running program, and not from the program folder.
constexpr const char* kClientProgram = "BFClientSetup";

// Starts at the user's folder under /media, where Linux desktops commonly mount removable disks,
// or at home when USER is unset or that folder is absent. The error_code keeps a failed check from
// throwing.
std::string DiskChooserStart(const CSetupPlaces& places) {
    const char* user = std::getenv("USER");
    std::string media = std::string("/media/") + (user ? user : "");
    std::error_code error;
    if (user && std::filesystem::is_directory(media, error)) return media;
    return places.home;
}

}  // namespace

// Every file is checked before anything is copied, so a missing one leaves the destination
// untouched. The sizes taken here add up to the total that EnoughSpace compares.
std::optional<CCopyPlan> CBrowserSetup::PlanCopy(const std::vector<std::string>& names,
                                                 const std::string& destination) {
    CCopyPlan plan{{}, destination};
    for (const std::string& name : names) {
        std::string source =
            name == kClientProgram ? m_places.programFile : m_places.programFolder + "/" + name;
        struct stat status {};
        if (source.empty() || ::stat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            m_prompts.Ask(Format(setup_text::kFileMissing, name.c_str()), CSetupPrompts::kOkOnly);
            return std::nullopt;
        }
        plan.items.push_back({source, name, static_cast<uint64_t>(status.st_size)});
    }
    return plan;
}

bool CBrowserSetup::CopyWithProgress(const CCopyPlan& plan) {
    CCopyOutcome outcome = m_dialogs.Copy(plan);
    // A copy that did not finish but has no error text ends without a message.
    if (!outcome.error.empty()) m_prompts.Ask(outcome.error, CSetupPrompts::kOkOnly);
    return outcome.copied;
}

// A server uses the monitor where it lies in the program folder; a client copies it to a chosen
// folder first, and cancelling or a failed copy ends the step before anything is installed.
void CBrowserSetup::InstallMonitor() {
    if (m_state.noMonitorCopy) return;
    std::string folder = m_state.server ? m_places.programFolder : monitor_install::DefaultFolder(m_places);
    std::string error;
    // Made before the chooser opens, which is given this folder as its start.
    paths::MakeDirs(folder, error);
    if (!m_state.server) {
        auto chosen = m_dialogs.BrowseForFolder(setup_text::kPickMonitorFolder, folder);
        if (!chosen) return;
        folder = *chosen;
        auto plan = PlanCopy({monitor_install::kProgram}, folder);
        if (!plan || !CopyWithProgress(*plan)) return;
    }
    std::string exe = folder + "/" + monitor_install::kProgram;
    if (!monitor_install::Install(m_places, m_state.ieNewHost, exe, folder, error)) {
        m_prompts.Ask(error, CSetupPrompts::kOkOnly);
        return;
    }
    if (!m_state.server) monitor_install::Start(exe, folder);
}

// Unknown free space counts as enough. With 3000000 bytes to copy and 2000000 free the user is
// asked; Yes measures again, so space freed meanwhile counts, and exactly 3000000 is enough.
bool CBrowserSetup::EnoughSpace(const CCopyPlan& plan) {
    for (;;) {
        std::optional<uint64_t> free = FreeSpace(plan.destination);
        if (!free || *free >= plan.Total()) return true;
        std::string text = Format(setup_text::kNoSpace, progress_text::GroupedInt(plan.Total()).c_str(),
                                  progress_text::GroupedInt(*free).c_str());
        if (m_prompts.Ask(text, CSetupPrompts::kYesNo) != CSetupPrompts::kYes) return false;
    }
}

void CBrowserSetup::BuildClientDisk() {
    if (!m_state.buildDisk) return;
    // A run that only builds the disk was already asked for by its option, so the question is
    // skipped.
    if (!m_state.onlyBuildDisk &&
        m_prompts.Ask(setup_text::kBuildDiskQuestion, CSetupPrompts::kYesNo) != CSetupPrompts::kYes)
        return;
    auto destination = m_dialogs.BrowseForFolder(setup_text::kPickDiskFolder, DiskChooserStart(m_places));
    if (!destination) return;
    // The ini goes along so that the client role, started from the disk, finds the engine's
    // address and ports; it must have been written by now, or PlanCopy reports it missing.
    auto plan = PlanCopy({kClientProgram, browser_ini::kFileName, monitor_install::kProgram}, *destination);
    if (plan && EnoughSpace(*plan)) CopyWithProgress(*plan);
}
