/*
 * Registers the monitor program with the desktop and launches it. Install stores the monitor's
 * settings, builds one desktop entry and writes it to the autostart and the applications folder;
 * RemoveEntries deletes it from those two. The folder functions choose between system-wide and
 * per-user places by `asRoot`, so removal must run with the same places as the installation. Start
 * is independent of the entries.
 */
#include "client-setup/core/MonitorInstall.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>

#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/SetupStrings.h"
#include "client-setup/core/TextFile.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace monitor_install {
namespace {

// A value of the desktop entry's string type.
std::string EscapeString(const std::string& text) {
    // Control characters become two-character escapes, since a raw line feed would end the value
    // and begin another key.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The Exec key's program: quoted, with the characters the quoting reserves escaped, and "%" doubled
// (field codes); the string type's escaping then applies on top.
std::string ExecArgument(const std::string& exe) {
    // The order of the two layers matters, as a reader undoes them in reverse. The path /opt/a$b
    // first becomes "/opt/a\$b" in quotes, then EscapeString doubles the backslash: "/opt/a\\$b".
    // A "%" becomes "%%".
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return EscapeString(quoted + "\"");
}

bool WriteEntry(const std::string& folder, const std::string& text, std::string& error) {
    if (!paths::MakeDirs(folder, error)) return false;
    std::string path = folder + "/" + kEntry;
    // A result other than 0 is an errno value, which strerror turns into the message shown with
    // the path.
    if (int failed = text_file::Write(path, text)) {
        error = std::string(std::strerror(failed)) + ": " + path;
        return false;
    }
    return true;
}

}  // namespace

std::string AutostartFolder(const CSetupPlaces& places) {
    return places.asRoot ? "/etc/xdg/autostart" : places.configHome + "/autostart";
}

std::string ApplicationsFolder(const CSetupPlaces& places) {
    return places.asRoot ? "/usr/local/share/applications" : places.dataHome + "/applications";
}

std::string DefaultFolder(const CSetupPlaces& places) {
    return places.asRoot ? "/opt/Quobrel/Vantorix" : places.home + "/.local/opt/Quobrel/Vantorix";
}

// Exec holds a command line and needs ExecArgument's quoting; Path holds a plain string, so quotes
// there would become part of the folder's name.
std::string DesktopEntry(const std::string& exe, const std::string& folder) {
    return std::string(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Vantorix\n"
               "Comment=") +
           setup_text::kMonitorComment + "\nExec=" + ExecArgument(exe) + "\nPath=" + EscapeString(folder) +
           "\nTerminal=false\nCategories=Network;Monitor;\n";
}

bool Install(const CSetupPlaces& places, const std::string& engineAddress, const std::string& exe,
             const std::string& folder, std::string& error) {
    // The settings come first, so they are in place before an entry can start the monitor. The two
    // writes stop at the first failure, with its reason in `error`; what was written before it
    // stays.
    engine_keys::WriteMonitorSettings(engineAddress);
    std::string entry = DesktopEntry(exe, folder);
    return WriteEntry(AutostartFolder(places), entry, error) &&
           WriteEntry(ApplicationsFolder(places), entry, error);
}

bool Start(const std::string& exe, const std::string& folder) {
    // The program is passed directly and not through a shell, so the path needs no quoting. It
    // runs on after the set-up ends, with `folder` as its working directory.
    return QProcess::startDetached(QString::fromStdString(exe), {}, QString::fromStdString(folder));
}

void RemoveEntries(const CSetupPlaces& places) {
    // The results are not looked at, so an entry that is already gone doesn't keep the other from
    // being removed.
    CFile::Remove(AutostartFolder(places) + "/" + kEntry);
    CFile::Remove(ApplicationsFolder(places) + "/" + kEntry);
}

}  // namespace monitor_install
