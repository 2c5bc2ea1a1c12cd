// The Internet link's traffic counters and whether some interface carries a default route.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ITrafficCounters {
  public:
    struct Route {
        std::string interfaceName;
        int32_t ageSeconds = 0;  // how long the default route has existed
    };
    // What one read found: the interface it read (empty when none), its byte counts as the
    // kernel keeps them, its speed and the default route's age.
    struct Counters {
        std::string interfaceName;
        uint64_t received = 0;
        uint64_t sent = 0;
        int32_t speed = 0;  // bits per second
        int32_t routeAge = 0;
    };

    virtual ~ITrafficCounters() = default;

    // The default route's interface, or false when no interface carries one.
    virtual bool FindDefaultRoute(Route& route) = 0;
    // `dialerConnected` tells whether the engine's own dial-up link is up.
    virtual Counters ReadLinkCounters(bool dialerConnected) = 0;
};

// Counters without an interface reader: no default route, every counter 0.
std::unique_ptr<ITrafficCounters> MakeMissingTrafficCounters();
