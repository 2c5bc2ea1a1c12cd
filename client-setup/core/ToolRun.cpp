/*
 * Looks programs up and runs one to its end while the caller waits, handing back its output only
 * after a clean exit.
 */
#include "client-setup/core/ToolRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

namespace tool_run {
namespace {

// Limits the wait for the end of the program; the wait for its start uses Qt's own default.
constexpr int kTimeLimitMs = 20000;

}  // namespace

bool IsInstalled(const std::string& program) {
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

std::optional<std::string> Run(const CSetupPlaces& places, const std::string& program,
                               const std::vector<std::string>& args) {
    QProcess process;
    // Starts from the session's environment so that PATH and the like stay, then replaces the two
    // variables that decide whose settings a tool touches.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(places.home));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(places.configHome));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A tool that reads its input meets the end of file at once instead of waiting for a user.
    process.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    process.start(QString::fromStdString(program), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(kTimeLimitMs)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput().toStdString();
}

}  // namespace tool_run
