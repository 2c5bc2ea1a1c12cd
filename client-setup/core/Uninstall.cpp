/*
 * Undoes the set-up in a fixed order: proxies, ini file, other programs and shortcuts first, then
 * the monitor, and the engine's keys at the end. The steps return nothing to RunUninstall, so a
 * problem in one does not stop the next.
 */
#include "client-setup/core/Uninstall.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "client-setup/core/BrowserIni.h"
#include "client-setup/core/ClientPrograms.h"
#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/MonitorInstall.h"
#include "client-setup/core/RemovableFolder.h"
#include "platform/File.h"
#include "platform/NamedMutex.h"

namespace {

// The monitor program and the monitor engine stop when they see their mutexes.
void SignalMonitorExit(int waitMs) {
    // Both objects live until the function returns, so the sleep must stay in this scope: it is
    // the time in which the other programs can see them.
    NamedMutex monitorEngine("KillSpindrel");
    NamedMutex monitor("KillSpindrelMonitor");
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

// The client disk keeps its ini for the next computer.
void RemoveIni(const CSetupPlaces& places, CSetupPrompts& prompts) {
    if (removable_folder::IsRemovableOrShare(places.programFolder)) return;
    std::string path = places.programFolder + "/" + browser_ini::kFileName;
    int error = CFile::Remove(path);
    // A file that is already gone counts as removed, so a repeated uninstall shows no message for
    // it.
    if (error && error != ENOENT)
        prompts.Ask(std::string(std::strerror(error)) + ": " + path, CSetupPrompts::kOkOnly);
}

}  // namespace

void RunUninstall(const CSetupPlaces& places, CSetupPrompts& prompts, int monitorExitWaitMs) {
    RestoreDesktopProxy(places);
    RestoreFirefox(places, prompts);
    RemoveIni(places, prompts);
    RestoreOtherPrograms(places);
    RemoveDesktopShortcuts(places);
    // Comes before RemoveEntries so that running monitor programs get their time to stop first.
    SignalMonitorExit(monitorExitWaitMs);
    monitor_install::RemoveEntries(places);
    engine_keys::DeleteEngineKeys();
}
