// BFBrowserSetup: points this computer's browsers and FTP program at the engine, installs the monitor
// program, builds the client disk, and with "-uninstall" puts everything back. Shipped on the client
// disk as "BFClientSetup".
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "client-setup/core/BrowserSetup.h"
#include "client-setup/core/ProgramPlaces.h"
#include "client-setup/core/SetupCommandLine.h"
#include "client-setup/core/SetupStrings.h"
#include "client-setup/core/StreamPrompts.h"
#include "client-setup/core/Uninstall.h"
#include "client-setup/widgets/BrowserSetupDlg.h"
#include "client-setup/widgets/MessageBoxPrompts.h"
#include "client-setup/widgets/WidgetDialogs.h"
#include "platform/Paths.h"
#include "platform/link/SnmpMibReader.h"

namespace {

// The uninstall needs no display: its messages go to standard error.
int Uninstall(int argc, char** argv, const CSetupPlaces& places) {
    QCoreApplication application(argc, argv);
    CStreamPrompts prompts(std::cerr);
    RunUninstall(places, prompts);
    return 0;
}

int RunDialog(int argc, char** argv, CBrowserSetupState& state, const CSetupPlaces& places) {
    QApplication application(argc, argv);
    CMessageBoxPrompts prompts;
    CWidgetDialogs dialogs;
    CBrowserSetup setup(state, places, prompts, dialogs);
    CSnmpMibReader reader;
    if (!setup.Start(reader)) return 0;
    CBrowserSetupDlg dialog(state, setup);
    prompts.SetParent(&dialog);
    dialogs.SetParent(&dialog);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string error = paths::RootError(); !error.empty()) {
        std::cerr << "BFBrowserSetup: " << error << "\n";
        return 1;
    }
    CBrowserSetupState state;
    ApplySwitches(JoinArguments(argc, argv), state);
    CSetupPlaces places = PlacesOfThisRun();
    if (::chdir(places.programFolder.c_str()) != 0) std::perror(places.programFolder.c_str());
    if (state.uninstall) return Uninstall(argc, argv, places);
    // Another user's private registry is one no engine reads.
    if (state.server && !places.asRoot && !std::getenv("QUOBREL_ROOT")) {
        std::cerr << setup_text::kServerNeedsRoot << "\n";
        return 1;
    }
    return RunDialog(argc, argv, state, places);
}
