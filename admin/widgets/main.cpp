// BFTrevallo: the configuration program of the Brackenfold engines.
#include <QApplication>

#include <string>

#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/MainFrame.h"
#include "ui/core/HelpSeam.h"
#include "ui/core/KillWatch.h"
#include "ui/core/SingleInstance.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::string commandLine;
    // Starts at 1 to leave out the program name. Arguments are joined by single blanks and their
    // quoting is lost: `a "b c"` arrives as `a b c`.
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // applicationFilePath() needs the QApplication to exist already.
    CTrevalloApp app(QCoreApplication::applicationFilePath().toStdString(), commandLine);

    // A second start hands over to the first and ends.
    CSingleInstance instance(QStringLiteral("BrackenfoldTrevallo"));
    if (!instance.Claim()) return 0;
    // Reached only by the instance that made the claim, so a second start does not apply its own
    // switches.
    app.Switches().Apply();
    CHelpSeam::SetProgram(&app.Help());

    CKillWatch killWatch("KillBrackenfoldTrevallo");
    QObject::connect(&killWatch, &CKillWatch::stopRequested, &application, &QApplication::quit);

    CTrevalloDoc document;
    // Declared after the app and the document it refers to, so it is destroyed before them.
    CMainFrame frame(app, document);
    QObject::connect(&instance, &CSingleInstance::activateRequested, &frame,
                     [&frame] { frame.BringToFront(); });
    frame.Start();
    return application.exec();
}
