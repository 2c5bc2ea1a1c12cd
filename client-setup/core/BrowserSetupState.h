// What the set-up dialog knows of the engine and of the programs it points at it: the desktop's
// proxy ("ie"), Firefox's ("ns"), the roles from the command line and the engine's ports.
#pragma once

#include <string>

struct CBrowserSetupState {
    bool server = false, buildDisk = false, onlyBuildDisk = false, noMonitorCopy = false;
    bool installMonitor = true, uninstall = false;

    int ieChange = 1, nsChange = 1;
    std::string ieNewHost;
    int ieNewPort = 80;
    std::string ieOldHost;
    int ieOldPort = 0;
    std::string ieSecureHost;
    int ieSecurePort = -1;
    std::string ieFtpHost;
    int ieFtpPort = -1;
    std::string ieSocksHost;
    int ieSocksPort = -1;
    bool ieSingleProxy = false, ieSameProxy = true;
    std::string ieProxyServer;
    int ieProxyEnable = 0;

    std::string nsNewHost;
    int nsNewPort = 80;
    std::string nsOldHost;
    int nsOldPort = 0;
    std::string nsSslHost;
    int nsSslPort = -1;
    std::string nsFtpHost;
    int nsFtpPort = -1;
    std::string nsSocksHost;
    int nsSocksPort = -1;
    int nsProxyType = 0;
    bool nsSameProxy = true;
    std::string nsPrefsPath;
    bool nsMoreProfiles = false;  // profiles.ini lists other profiles beside the one changed

    std::string serverAddress, computerName, acceptIP;
    std::string listenPortText, configPortText;
    int configPort = 913;
    bool httpPortPreset = false, configPortPreset = false;
    std::string iniPath;
};
