// What the port mappings have in common: the remote host and port that a local port forwards to.
// The image is the same for the four mapping classes.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/Proxy.h"

class CMapProxy : public CProxy {
    DECLARE_DYNAMIC(CMapProxy)
  public:
    static constexpr uint32_t kMapSchema = 1;

    void Serialize(CArchive& ar) override;
    // A remote host is a host text with a port.
    bool IsValid() const override;
    std::string GetDefaultName() const override;

    // For a range: the remote port of the first local port.
    int32_t m_remotePort = 0;
    // Empty: nothing is forwarded.
    std::string m_remoteHost;

  protected:
    // Local and remote port, last port, idle time-out switch, and the string id of the name.
    CMapProxy(int32_t port, int32_t lastPort, int32_t idleTimeOutOn, uint32_t nameId);
    // A range's last port is a port, and the remote ports its local ports map to are ports.
    bool IsValidRange() const;

  private:
    uint32_t m_nameId;
};
