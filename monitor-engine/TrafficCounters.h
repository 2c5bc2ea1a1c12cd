// The Internet link's traffic counters and whether some interface carries a default route.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shared/records/DunPerf.h"

class ITrafficCounters {
  public:
    struct Route {
        std::string interfaceName;
        int32_t ageSeconds = 0;  // how long the default route has existed
    };

    virtual ~ITrafficCounters() = default;

    // The default route's interface, or false when no interface carries one.
    virtual bool FindDefaultRoute(Route& route) = 0;
    // Fills bytes received, bytes sent, speed and route age of the sample; `dialerConnected` tells
    // whether the engine's own dial-up link is up.
    virtual void ReadLinkCounters(CDunPerf& sample, bool dialerConnected) = 0;
};

// Counters without an interface reader: no default route, every counter 0.
std::unique_ptr<ITrafficCounters> MakeMissingTrafficCounters();
