// Which pages the Properties sheet carries, from what the engine last reported: the program's own
// pages always, the engine's pages where this computer runs the engine or the engine allows it.
#pragma once

#include <cstdint>

class CMonitorApp;

struct SheetPages {
    bool testLan = false;
    bool server = false;  // the Server and IP Ranges pages
    bool ics = false;     // after IP Ranges
    bool dial = false;

    bool operator==(const SheetPages&) const = default;
};

struct SheetFacts {
    int32_t state = 4;
    bool localAddress = false;
    int32_t allowLanTest = 0, allowRemoteConfig = 0, allowConfigDialer = 0, allowConfigIcs = 0;
    int32_t icsAvailable = 0, satelliteAvailable = 0;
};
SheetFacts SheetFactsOf(const CMonitorApp& app);

// The engine answers and its address is this computer's.
bool IsLocalEngineReached(const SheetFacts& facts);
SheetPages SheetPagesFor(const SheetFacts& facts);
