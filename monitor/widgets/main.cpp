// SpindrelMonitor: the connection-monitor program in the notification area of every computer.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <filesystem>
#include <string>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorCommandLine.h"
#include "monitor/core/TrayMenu.h"
#include "monitor/widgets/ConnectionPrompts.h"
#include "monitor/widgets/MonitorTray.h"
#include "monitor/widgets/MonitorWindows.h"
#include "ui/core/KillWatch.h"
#include "ui/core/SingleInstance.h"

namespace {

constexpr int kInformationWaitMs = 14000;

std::string ProgramFolder() {
    std::error_code error;
    // The link names the running binary itself, so the folder depends neither on the working
    // directory nor on how the program was called. If it cannot be read, the current directory is
    // used.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

// The facts mode needs no display.
int WriteInformation(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    CMonitorApp app(ProgramFolder());
    std::string path = app.CollectInformation(kInformationWaitMs);
    // An empty path means failure and gives exit code 1; on success the path is all that this
    // function prints.
    if (path.empty()) return 1;
    QTextStream(stdout) << QString::fromStdString(path) << "\n";
    return 0;
}

// The removal tools' stop also takes the program out of the session's autostart.
void RemoveAutostart() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The result is ignored, since an entry that is already gone is just as good.
    QFile::remove(folder + "/autostart/ZRNMonitor.desktop");
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before QApplication, which needs a display, and before the single-instance claim, so
    // the facts can be collected while the monitor runs.
    if (IsInformationMode(JoinArguments(argc, argv))) return WriteInformation(argc, argv);

    QApplication application(argc, argv);
    // Closing a window must not end a program that lives on in the notification area.
    application.setQuitOnLastWindowClosed(false);
    CSingleInstance instance(QStringLiteral("VantorixMonitor"));
    // A second start leaves here, before it makes a tray icon.
    if (!instance.Claim()) return 0;
    CKillWatch killWatch("KillSpindrelMonitor");
    QObject::connect(&killWatch, &CKillWatch::stopRequested, &application, [] {
        RemoveAutostart();
        QApplication::quit();
    });

    // Locals are destroyed in reverse order, so the tray, windows and prompts go before the app
    // they were given.
    CMonitorApp app(ProgramFolder());
    CMonitorTray tray(app);
    CMonitorWindows windows(app);
    CConnectionPrompts prompts(app);
    // Connected before the two Start calls, so requests made while starting are not lost.
    QObject::connect(&tray, &CMonitorTray::windowRequested, &windows, &CMonitorWindows::Open);
    QObject::connect(&app, &CMonitorApp::quitRequested, &application, &QApplication::quit);
    app.Start();
    tray.Start();
    // Without a notification area the Status window is the program's face.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) windows.Open(traycommands::kStatus);
    return application.exec();
}
