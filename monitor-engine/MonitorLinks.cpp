#include "monitor-engine/MonitorLinks.h"

MonitorLinks MonitorLinks::Make() {
    return {MakeMissingDialerLink(), MakeMissingSharingControl(), MakeMissingTrafficCounters()};
}
