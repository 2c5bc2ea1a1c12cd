// The SOCKS 4, 4A and 5 proxy's record: the authentication it demands.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/Proxy.h"

// Holds what the SOCKS proxy demands of its clients on top of the common proxy settings, and is
// valid only with one of its two authentication methods.
class CSocksProxy : public CProxy {
    DECLARE_SERIAL(CSocksProxy)
  public:
    static constexpr uint32_t kSchema = 2;
    // Serialize uses the same key in both directions, so changing it would make stored credentials
    // unreadable.
    static constexpr const char* kPasswordKey = "BriarcombeHounds";

    CSocksProxy();

    void Serialize(CArchive& ar) override;
    bool IsValid() const override {
        return CProxy::IsValid() && (m_authMethod == kNoAuthentication || m_authMethod == kUserPassword);
    }
    std::string GetDefaultName() const override;

    // These are SOCKS 5 method numbers and also the stored values; a 1 fails IsValid.
    static constexpr int32_t kNoAuthentication = 0;
    static constexpr int32_t kUserPassword = 2;
    int32_t m_authMethod = kNoAuthentication;
    std::string m_userName;
    std::string m_password;
    int32_t m_checkSocks4UserId = 0;
    int32_t m_useEngineUsers = 0;
};
