/*
 * Builds ordered candidate paths from a colon-separated search path and two folders, all captured
 * when the object is made. Programs keeps just the entries that can be executed now, while
 * MonitorEngineFiles returns paths unchecked, which suits a caller that unlinks them. AddInFolders
 * supplies the folder candidates for both.
 */
#include "removal/RemovalPlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace {

constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Brackenfold.exe";

// Requires a regular file, since a directory can pass the X_OK test as well; stat follows symbolic
// links, so a link to a program counts.
bool IsProgram(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Keeps a lone "/" and leaves an empty string empty: "/opt/x//" becomes "/opt/x".
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

CRemovalPlaces CRemovalPlaces::OfThisProcess() {
    const char* path = getenv("PATH");
    std::string appPaths = registry::GetString(Hive::LocalMachine, kAppPathsKey, "Path").value_or("");
    return CRemovalPlaces(path ? path : "", ExecutableFolder(), WithoutTrailingSlash(appPaths));
}

std::vector<std::string> CRemovalPlaces::Programs(const std::string& name) const {
    std::vector<std::string> found;
    std::string onPath = OnSearchPath(name);
    if (!onPath.empty()) found.push_back(onPath);
    std::vector<std::string> inFolders;
    AddInFolders(inFolders, name);
    for (const std::string& candidate : inFolders)
        if (IsProgram(candidate)) found.push_back(candidate);
    return found;
}

std::vector<std::string> CRemovalPlaces::MonitorEngineFiles(const std::string& name) const {
    std::vector<std::string> found{paths::DeliverableDir("Spindrel") + "/" + name};
    AddInFolders(found, name);
    return found;
}

std::string CRemovalPlaces::OnSearchPath(const std::string& name) const {
    size_t begin = 0;
    // With <= an empty path or a trailing colon gets one more pass, which finds an empty entry and
    // ends the loop. For "/usr/bin::/opt" the candidates are /usr/bin/name and /opt/name.
    while (begin <= m_searchPath.size()) {
        size_t end = m_searchPath.find(':', begin);
        if (end == std::string::npos) end = m_searchPath.size();
        // An empty entry would be the current folder: not a place the system's programs live.
        if (end > begin) {
            std::string candidate =
                WithoutTrailingSlash(m_searchPath.substr(begin, end - begin)) + "/" + name;
            if (IsProgram(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return std::string();
}

void CRemovalPlaces::AddInFolders(std::vector<std::string>& to, const std::string& name) const {
    for (const std::string* folder : {&m_programFolder, &m_appPathsFolder})
        if (!folder->empty()) to.push_back(*folder + "/" + name);
}
