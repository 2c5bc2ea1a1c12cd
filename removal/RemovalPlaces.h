// Where the uninstall looks for the programs it runs and the files it deletes: for each name, the
// candidates in order, from the search path (what a bare name finds here), the folder of the
// program that loaded the library, and the folder the registry gives the engine's host.
#pragma once

#include <string>
#include <vector>

class CRemovalPlaces {
  public:
    // Reads PATH, the loading program's folder and the registry's folder for the engine's host.
    static CRemovalPlaces OfThisProcess();
    CRemovalPlaces(std::string searchPath, std::string programFolder, std::string appPathsFolder)
        : m_searchPath(std::move(searchPath)),
          m_programFolder(std::move(programFolder)),
          m_appPathsFolder(std::move(appPathsFolder)) {}

    // The executables named `name`: the first on the search path, then in the two folders (those
    // that exist, in that order).
    std::vector<std::string> Programs(const std::string& name) const;
    // Where a file `name` the monitor engine keeps may lie: its own folder, then the two folders.
    // Never the current folder, which names nothing of the system's here.
    std::vector<std::string> MonitorEngineFiles(const std::string& name) const;

  private:
    std::string OnSearchPath(const std::string& name) const;
    // The two folders, each + "/" + name, skipping an unknown folder.
    void AddInFolders(std::vector<std::string>& to, const std::string& name) const;

    std::string m_searchPath;
    std::string m_programFolder;
    std::string m_appPathsFolder;
};
