/*
 * Works out at construction where the program runs from and what its computer is called, for the
 * rest of the run. The constructor splits the module path, then looks up the host name and formats
 * its address, in that order because the address is found from the name.
 */
#include "admin/core/TrevalloApp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "admin/core/TextHelpers.h"
#include "platform/Format.h"

CTrevalloApp::CTrevalloApp(const std::string& modulePath, const std::string& commandLine)
    : m_switches(CTrevalloSwitches::Parse(commandLine)), m_help(trevallo::HelpContextId) {
    size_t slash = modulePath.find_last_of('/');
    m_moduleFolder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash);
    std::string base = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    size_t dot = base.rfind('.');
    // Only the last extension goes: "/opt/x/tool.1.bin" gives the folder "/opt/x" and the name
    // "tool.1".
    m_executableName = dot == std::string::npos ? base : base.substr(0, dot);
    m_defaultServerName = LocalHostName();
    m_defaultServerAddress = FormatHostAddress(m_defaultServerName);
}

std::string CTrevalloApp::LocalHostName() {
    // The whole name: HOST_NAME_MAX bounds it, a name cut short would resolve to some other host.
    std::vector<char> name(HOST_NAME_MAX + 2, '\0');
    // The last byte is kept out of the call, so it stays zero and ends the text.
    if (gethostname(name.data(), name.size() - 1) != 0) return std::string();
    return std::string(name.data());
}

std::string CTrevalloApp::FormatHostAddress(const std::string& name) {
    if (name.empty()) return std::string();
    in_addr address{};
    if (inet_pton(AF_INET, name.c_str(), &address) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::string();
        // The AF_INET hint makes this cast valid; the address is copied before the list is freed.
        address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    // s_addr is in network order, so its bytes in memory are the dotted numbers from left to right
    // on any machine.
    const auto* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
    return Format("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}
