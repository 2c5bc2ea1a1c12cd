// The three link parts the monitor engine drives, each through its seam. A machine without their
// libraries gets the missing back ends; tests give scripted ones.
#pragma once

#include <functional>
#include <memory>

#include "monitor-engine/DialerLink.h"
#include "monitor-engine/SharingControl.h"
#include "monitor-engine/TrafficCounters.h"

struct MonitorLinks {
    std::unique_ptr<IDialerLink> dialer;
    std::unique_ptr<ISharingControl> sharing;
    std::unique_ptr<ITrafficCounters> traffic;

    // The back ends of this machine.
    static MonitorLinks Make();
};
