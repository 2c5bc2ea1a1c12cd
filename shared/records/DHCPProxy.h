// The DHCP server's record: its scopes, the leases it granted (kept in its image), and the options
// it sends when no scope or reservation brings its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "shared/records/DHCPOptions.h"
#include "shared/records/DHCPRequest.h"
#include "shared/records/DHCPScope.h"
#include "shared/records/Proxy.h"

class CDHCPProxy : public CProxy {
    DECLARE_SERIAL(CDHCPProxy)
  public:
    static constexpr uint32_t kSchema = 1;

    CDHCPProxy();

    // Leases stay out of the image while it goes to a configuration program; expired ones are
    // dropped on reading.
    void Serialize(CArchive& ar) override;
    // A configuration program's record carries no leases: the ones granted stay.
    CProxy& Assign(const CProxy& source) override;
    Traits GetTraits() const override { return {0, 1, 1, 1, 0, 0}; }
    std::string GetDefaultName() const override;
    // The host name of the unexpired lease of an address (network order); empty when none.
    std::string LeaseHostName(uint32_t address);

    // Guards the scopes and the leases.
    CCriticalSection m_lock;
    std::vector<std::unique_ptr<CDHCPScope>> m_scopes;
    std::vector<std::unique_ptr<CDHCPRequest>> m_leases;
    CDHCPOptions m_globalOptions;
    // Set on the copy sent to a configuration program: the leases stay out of its image.
    int32_t m_sendingToClient = 0;
};
