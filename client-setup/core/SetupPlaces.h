// Where the set-up program reads and writes on this computer: the user's folders (or the all-users
// ones as root) and the program's own folder. Tests point every one of them at a temporary tree.
#pragma once

#include <string>

struct CSetupPlaces {
    std::string home;           // $HOME
    std::string configHome;     // $XDG_CONFIG_HOME, else home + "/.config"
    std::string programFolder;  // the folder of the running program
    std::string dataHome;       // $XDG_DATA_HOME, else home + "/.local/share"
    std::string programFile;    // the running program itself
    bool asRoot = false;
};
