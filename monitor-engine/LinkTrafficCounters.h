// The traffic counters of the interface that carries the first default route, read afresh from
// the kernel's tables on every call: a monitor's sample must show the bytes of that moment.
#pragma once

#include <memory>
#include <mutex>

#include "monitor-engine/TrafficCounters.h"
#include "platform/link/LinkClock.h"
#include "platform/link/LinkTables.h"

class CLinkTrafficCounters final : public ITrafficCounters {
  public:
    CLinkTrafficCounters(std::unique_ptr<ILinkTables> tables, std::shared_ptr<ILinkClock> clock);

    bool FindDefaultRoute(Route& route) override;
    Counters ReadLinkCounters(bool dialerConnected) override;

  private:
    std::unique_ptr<ILinkTables> m_tables;
    std::shared_ptr<ILinkClock> m_clock;
    // The default route's interface as last seen, and when it was first seen there.
    std::string m_routeInterface;
    int64_t m_firstSeenMs = 0;
};
