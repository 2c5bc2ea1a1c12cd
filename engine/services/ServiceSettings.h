// The engine settings a service reads, as they are at the moment of asking (copies that the
// configuration program's later changes leave alone), and what the services' records share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

class CWWWProxy;

struct ServiceSettings {
    std::string acceptIp;     // the engine-wide listen address
    bool forceLogin = false;  // clients must log in before they are served
};

struct HttpServiceSettings {
    int32_t compare = 2;  // 0 always ask the origin again, 2 after compMinutes, else serve the copy
    int32_t compMinutes = 1200;
    bool dialSchedulerOnly = false;  // only the scheduler may dial
};

class ISettings {
  public:
    virtual ~ISettings() = default;

    virtual ServiceSettings GetServiceSettings() const = 0;
    virtual HttpServiceSettings GetHttpSettings() const = 0;
    // The engine's own folder (beside its data), where its TLS certificate and key live.
    virtual const std::string& HostFolder() const = 0;
    virtual bool IsStopping() const = 0;

    // Writes the services file: for a service whose record changed by itself (a DHCP lease).
    virtual void SaveServices() = 0;
    // The DNS proxy a DHCP client (dotted address and mask) is told of: a running one that admits it,
    // at its listen address or at `ownAddress` when it listens on every address; empty when none.
    virtual std::string FindDNSServerFor(const std::string& client, const std::string& mask,
                                         const std::string& ownAddress) const = 0;

    // The upstream proxy of an HTTP service by kind (1 HTTP, 2 secure, 3 FTP).
    virtual bool GetUpstreamProxyConfigured(const CWWWProxy& service, int kind) const = 0;
    virtual std::string GetUpstreamProxyName(const CWWWProxy& service, int kind) const = 0;
    virtual int32_t GetUpstreamProxyPort(const CWWWProxy& service, int kind) const = 0;
    // Whether a running HTTP proxy service listens on the port.
    virtual bool IsHttpProxyPort(UINT port) const = 0;
};
