/*
 * Gathers facts about the local computer from its host name, the resolver, the registry, a named
 * mutex and the mail server's settings file, and moves them through an archive. Collect looks up
 * the addresses by the host name it has just read, and finds the settings file from the program
 * path in the registry. The mail texts change only for keys that are found, so values from an
 * earlier Collect can remain.
 */
#include "shared/records/DvInformation.h"

#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/Format.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "shared/records/ArchiveExchange.h"
#include "shared/records/DottedAddress.h"

namespace {

constexpr const char* kProxyEngineMutex = "BrackenfoldEngineApp";
constexpr const char* kMailServiceKey = "SYSTEM\\ControlSet001\\Services\\MDaemon";
constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";

std::string Trimmed(std::string text) {
    // The carriage return counts as blank because getline leaves it on lines that end in CR LF.
    size_t begin = text.find_first_not_of(" \t\r");
    size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// One value of a settings file of [sections] and key=value lines, names compared without case.
std::optional<std::string> IniValue(const std::string& file, const char* section, const char* key) {
    std::ifstream in(file);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.starts_with('[')) {
            size_t close = line.find(']');
            // For "[Ports]" the bracket is at 6 and substr(1, 5) gives "Ports". A header without a
            // closing bracket also ends the section before it.
            inSection =
                close != std::string::npos && strcasecmp(line.substr(1, close - 1).c_str(), section) == 0;
            continue;
        }
        // The line "PopIn = 110" gives "110". The first match in the file wins, and a key with
        // nothing behind the equals sign gives an empty string, which differs from nullopt for a
        // missing key.
        size_t equals = line.find('=');
        if (inSection && equals != std::string::npos &&
            strcasecmp(Trimmed(line.substr(0, equals)).c_str(), key) == 0)
            return Trimmed(line.substr(equals + 1));
    }
    return std::nullopt;
}

// The IPv4 addresses of a host as dotted text, in the resolver's order; empty when the name is
// empty or does not resolve.
std::vector<std::string> AddressesOf(const std::string& host) {
    std::vector<std::string> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would list an address once for each type. The find below
    // drops duplicates that still occur.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (addrinfo* each = found; each; each = each->ai_next) {
        uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(each->ai_addr)->sin_addr.s_addr);
        std::string text = Format("%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                                  address & 0xFF);
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

}  // namespace

IMPLEMENT_SERIAL(CDvInformation, CDVObject, 1)

void CDvInformation::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_hostName, m_proxyAddress, m_proxyPort, m_proxyRunning);
    if (ar.IsStoring())
        ar.WriteEmbeddedStringArray(m_addresses);
    else
        ar.ReadEmbeddedStringArray(m_addresses);
    // The values must be read only when the image has them; for schema 1 the fields are emptied so
    // that nothing from before the load remains.
    if (schema >= 2) {
        Exchange(ar, m_mailDomain, m_popPort, m_smtpPort, m_logonType);
    } else {
        m_mailDomain.clear();
        m_popPort.clear();
        m_smtpPort.clear();
        m_logonType.clear();
    }
}

// A record without addresses is valid, since all_of holds for an empty list. The parsed number is
// only scratch space.
bool CDvInformation::IsValid() const {
    uint32_t address;
    return std::all_of(m_addresses.begin(), m_addresses.end(),
                       [&](const std::string& text) { return ParseDottedAddress(text, address); });
}

void CDvInformation::Collect() {
    // The zeroed array and the byte held back from gethostname keep the name terminated even when
    // it is cut short.
    char name[261] = {};
    gethostname(name, sizeof name - 1);
    m_hostName = name;
    m_proxyAddress = registry::GetString(Hive::Users, kProxySetupKey, "AcceptIP").value_or("");
    m_proxyPort = 80;
    // The port may be stored as a number or as text; text without leading digits gives 0 through
    // atoi, while a missing value leaves 80.
    if (auto port = registry::GetValue(Hive::Users, kProxySetupKey, "Port")) {
        if (auto number = registry::AsDword(*port))
            m_proxyPort = static_cast<int32_t>(*number);
        else
            m_proxyPort = std::atoi(port->data.c_str());
    }
    m_addresses = AddressesOf(m_hostName);
    m_proxyRunning = NamedMutex::Exists(kProxyEngineMutex) ? 1 : 0;

    // The service entry is asked first and the RunServices entry only when that gives nothing.
    std::string program = registry::GetString(Hive::LocalMachine, kMailServiceKey, "ImagePath").value_or("");
    if (program.empty())
        program = registry::GetString(Hive::LocalMachine, kRunServicesKey, "MDaemon").value_or("");
    m_mailServerFound = program.empty() ? 0 : 1;
    if (program.empty()) return;
    // The settings file sits beside the program under the same name: "C:\Mail\Server.exe" leads to
    // "C:\Mail\Server.INI".
    size_t dot = program.rfind('.');
    std::string settings = (dot == std::string::npos ? program : program.substr(0, dot)) + ".INI";
    auto take = [&](const char* section, const char* key, std::string& field) {
        if (auto value = IniValue(settings, section, key)) field = *value;
    };
    take("Domain", "DomainName", m_mailDomain);
    take("Ports", "PopIn", m_popPort);
    take("Ports", "SmtpOut", m_smtpPort);
    take("Advanced", "LogonType", m_logonType);
}
