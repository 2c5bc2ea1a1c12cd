/*
 * Copies what the app holds about the engine into a plain struct of facts, then derives from that
 * struct alone which optional pages the sheet shows. The second step never touches the app, so it
 * can be run on made-up facts.
 */
#include "monitor/core/SheetPages.h"

#include "monitor/core/MonitorApp.h"
#include "shared/records/MonitorCodes.h"

SheetFacts SheetFactsOf(const CMonitorApp& app) {
    SheetFacts facts;
    facts.state = app.State();
    facts.localAddress = app.IsLocalEngine();
    facts.allowLanTest = app.AllowLanTest();
    facts.allowRemoteConfig = app.AllowRemoteConfig();
    facts.allowConfigDialer = app.AllowConfigDialer();
    facts.allowConfigIcs = app.AllowConfigIcs();
    facts.icsAvailable = app.IcsAvailable();
    facts.satelliteAvailable = app.SatelliteAvailable();
    return facts;
}

bool IsLocalEngineReached(const SheetFacts& facts) {
    // A local address alone is not enough: with the unreachable bit set, each page falls back on
    // its own allow flag.
    return !(facts.state & kStateEngineUnreachable) && facts.localAddress;
}

SheetPages SheetPagesFor(const SheetFacts& facts) {
    const bool local = IsLocalEngineReached(facts);
    SheetPages pages;
    pages.testLan = local || facts.allowLanTest != 0;
    pages.server = local || facts.allowRemoteConfig != 0;
    // Sharing is real on this computer, so its page comes whenever the engine can share.
    pages.ics = (local || facts.allowConfigIcs != 0) && facts.icsAvailable == 1;
    // A satellite connection removes this page even on the local engine.
    pages.dial = (local || facts.allowConfigDialer != 0) && facts.satelliteAvailable == 0;
    return pages;
}
