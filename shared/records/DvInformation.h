// Facts about the monitor engine's computer that monitor programs show and configure clients from:
// its name and addresses, the proxy engine's address, port and whether it runs, and the mail server's
// settings when one is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CDvInformation : public CDVObject {
    DECLARE_SERIAL(CDvInformation)
  public:
    // Schema 2 added the mail server's settings.
    static constexpr uint32_t kSchema = 2;

    CDvInformation() = default;
    CDvInformation(const CDvInformation& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // Every address of the computer is a dotted address: monitor programs connect to them.
    bool IsValid() const override;
    // The facts of this computer now: its name and addresses, the proxy engine's settings and
    // whether it runs, and the mail server's settings file when one is installed.
    void Collect();

    // Where the proxy engine keeps the settings of its HTTP proxy.
    static constexpr const char* kProxySetupKey =
        ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\HTTP\\Setup";

    std::string m_hostName;
    std::string m_proxyAddress;  // the proxy engine's listening address, empty when not set
    int32_t m_proxyPort = 80;
    int32_t m_proxyRunning = 0;
    std::vector<std::string> m_addresses;
    std::string m_mailDomain;
    std::string m_popPort;
    std::string m_smtpPort;
    std::string m_logonType;
    int32_t m_mailServerFound = 0;  // not in the image
};
