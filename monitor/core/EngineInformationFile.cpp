/*
 * Turns one record of engine facts into INI text and puts it in the first of two folders that
 * takes it. The record is copied and its texts cut to one line each, then the whole file is built
 * in memory, so a failed write in the first folder can be repeated in the second with the same
 * text.
 */
#include "monitor/core/EngineInformationFile.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Format.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kFileName = "DV Information.ini";

std::string Contents(const CDvInformation& facts) {
    std::ostringstream ini;
    ini << "[Info]\n"
        << "MachineName=" << facts.m_hostName << "\n"
        << "AcceptIpAddr=" << facts.m_proxyAddress << "\n"
        << "Port=" << facts.m_proxyPort << "\n"
        << "Running=" << facts.m_proxyRunning << "\n\n"
        << "[IP Addrs]\n"
        << "NumAddrs=" << facts.m_addresses.size() << "\n";
    // Keys count from 0: two addresses give NumAddrs=2, IpAddr0 and IpAddr1.
    for (size_t i = 0; i < facts.m_addresses.size(); ++i)
        ini << "IpAddr" << i << "=" << facts.m_addresses[i] << "\n";
    ini << "\n[MDaemon]\n"
        << "DomainName=" << facts.m_mailDomain << "\n"
        << "POP Port=" << facts.m_popPort << "\n"
        << "SMTP Port=" << facts.m_smtpPort << "\n"
        << "LogonType=" << facts.m_logonType << "\n";
    return ini.str();
}

// A value with a line break would start a key of its own: the engine's texts are cut at one.
std::string OneLine(std::string text) {
    size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
    return text;
}

// Sets `path` even when it fails, so only the result tells whether the file is there.
bool WriteFile(const std::string& folder, const std::string& text, std::string& path) {
    path = folder + "/" + kFileName;
    if (access(folder.c_str(), W_OK) != 0) return false;
    std::string temporary = path + ".new";
    {
        // The stream must be closed before the rename, hence the inner scope. Writing beside the
        // target and renaming over it means a reader finds the old file or the complete new one,
        // never half of one.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string MonitorSettingsFolder() {
    return paths::CurrentUserDir() + "/SpindrelMonitor";
}

std::string WriteEngineInformation(const CDvInformation& facts, const std::string& programFolder) {
    CDvInformation clean(facts);
    for (std::string* text : {&clean.m_hostName, &clean.m_proxyAddress, &clean.m_mailDomain, &clean.m_popPort,
                              &clean.m_smtpPort, &clean.m_logonType})
        *text = OneLine(*text);
    for (std::string& address : clean.m_addresses)
        address = OneLine(address);
    std::string text = Contents(clean);
    std::string path;
    if (WriteFile(programFolder, text, path)) return path;
    std::string folder = MonitorSettingsFolder(), error;
    if (paths::MakeWritableDirs(folder, error) && WriteFile(folder, text, path)) return path;
    return {};
}
