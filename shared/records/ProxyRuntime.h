// The running side of a proxy service record. The engine installs a maker that gives each record
// its runtime; programs that only edit records (the configuration program) install none, and their
// records never start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/RuntimeClass.h"
#include "platform/Types.h"

class CProxy;

class CProxyRuntime {
  public:
    virtual ~CProxyRuntime() = default;
    virtual BOOL Start() = 0;
    virtual BOOL Stop() = 0;
    virtual void OnSchedulerRestart() {}
    virtual void OnSchedulerStop() {}
    // Closes the connection with this identity when this service serves it.
    virtual void DisconnectConnection(uint32_t connectionId) {}
    // Has each of its connections announce its active request again: a program began watching.
    virtual void AnnounceConnections() {}
};

struct ProxyEngineHooks {
    std::unique_ptr<CProxyRuntime> (*makeRuntime)(CProxy& proxy) = nullptr;
    // The computer's own addresses, LAN addresses first; records carry them in their images.
    std::vector<std::string> (*hostAddresses)() = nullptr;
    // An empty IP-mask list without a file, as services and DHCP scopes embed one; its class is
    // the program's, and records cannot be read or written without it.
    std::unique_ptr<CObject> (*makeIpMasks)() = nullptr;
};
void SetProxyEngineHooks(const ProxyEngineHooks& hooks);
const ProxyEngineHooks& GetProxyEngineHooks();
// An IP-mask list from the installed maker, null without one.
std::unique_ptr<CObject> MakeIpMaskList();
// Its image; throws CArchiveException (bad class) for a record made without a maker.
void SerializeIpMaskList(CObject* masks, CArchive& ar);
