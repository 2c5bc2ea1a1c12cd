// The FTP proxy's record: clients name the real server in their login, or the service's default
// server (the mapping's remote host and port) is used; the service may demand its own credentials.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/TCPMapProxy.h"

class CFTPProxy : public CTCPMapProxy {
    DECLARE_SERIAL(CFTPProxy)
  public:
    static constexpr uint32_t kSchema = 2;
    // The scrambling uses the first 16 characters.
    static constexpr const char* kPasswordKey = "Elm Quarter Rides";

    CFTPProxy();

    void Serialize(CArchive& ar) override;
    std::string GetDefaultName() const override;

    std::string m_separator = "@";
    int32_t m_useDefaultServer = 0;
    std::string m_userName;
    std::string m_password;
    int32_t m_useEngineUsers = 0;
};
