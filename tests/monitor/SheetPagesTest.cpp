// The Properties sheet's pages for an engine on this computer or elsewhere, by its Allow values.
#include <gtest/gtest.h>

#include "monitor/core/SheetPages.h"
#include "shared/records/MonitorCodes.h"

namespace {

// Filled by position, so the order of these fields matters. The flags in `pages` read testLan,
// server, ics, dial.
struct Case {
    const char* name;
    SheetFacts facts;
    SheetPages pages;
};

// The last five arguments have the same type, so a swapped pair compiles silently; keep the order
// lan, config, dialer, ics, icsAvailable, satellite in mind when adding rows.
SheetFacts Facts(int32_t state, bool local, int32_t lan, int32_t config, int32_t dialer, int32_t ics,
                 int32_t icsAvailable, int32_t satellite) {
    SheetFacts facts;
    facts.state = state;
    facts.localAddress = local;
    facts.allowLanTest = lan;
    facts.allowRemoteConfig = config;
    facts.allowConfigDialer = dialer;
    facts.allowConfigIcs = ics;
    facts.icsAvailable = icsAvailable;
    facts.satelliteAvailable = satellite;
    return facts;
}

constexpr int32_t kIdle = kStateNotReachable;
constexpr int32_t kGone = kStateEngineUnreachable;

// A reachable local engine gets the LAN test and server pages even with all Allow values 0;
// sharing adds ICS, and a satellite removes dial. A remote engine needs the matching Allow value
// for each page. ICS also needs icsAvailable to be 1, so allowed with none available gives no
// page, and a satellite again removes dial. Being unreachable hides the pages only for a local
// engine.
TEST(SheetPages, PagesByEngineAndAllowValues) {
    const Case cases[] = {
        // An unreachable engine on this computer reports nothing: only Connection and General.
        {"local, unreachable", Facts(kGone, true, 0, 0, 0, 0, 0, 0), {false, false, false, false}},
        {"local, reachable", Facts(kIdle, true, 0, 0, 0, 0, 0, 0), {true, true, false, true}},
        {"local, sharing possible", Facts(kIdle, true, 0, 0, 0, 0, 1, 0), {true, true, true, true}},
        {"local, satellite", Facts(kIdle, true, 0, 0, 0, 0, 0, 1), {true, true, false, false}},
        {"remote, all 0", Facts(kIdle, false, 0, 0, 0, 0, 1, 0), {false, false, false, false}},
        {"remote, LAN test", Facts(kIdle, false, 1, 0, 0, 0, 0, 0), {true, false, false, false}},
        {"remote, config", Facts(kIdle, false, 0, 1, 0, 0, 0, 0), {false, true, false, false}},
        {"remote, dialer", Facts(kIdle, false, 0, 0, 1, 0, 0, 0), {false, false, false, true}},
        {"remote, dialer, satellite", Facts(kIdle, false, 0, 0, 1, 0, 0, 1), {false, false, false, false}},
        {"remote, ICS allowed, none", Facts(kIdle, false, 0, 0, 0, 1, 0, 0), {false, false, false, false}},
        {"remote, ICS allowed", Facts(kIdle, false, 0, 0, 0, 1, 1, 0), {false, false, true, false}},
        {"remote, all 1", Facts(kIdle, false, 1, 1, 1, 1, 1, 0), {true, true, true, true}},
        // The Allow values of an engine that went away were cleared; what is left is what came.
        {"remote, unreachable", Facts(kGone, false, 1, 1, 1, 1, 1, 0), {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to any failure below, which would otherwise show only two
        // booleans.
        SCOPED_TRACE(c.name);
        SheetPages pages = SheetPagesFor(c.facts);
        EXPECT_EQ(pages.testLan, c.pages.testLan);
        EXPECT_EQ(pages.server, c.pages.server);
        EXPECT_EQ(pages.ics, c.pages.ics);
        EXPECT_EQ(pages.dial, c.pages.dial);
    }
}

}  // namespace
