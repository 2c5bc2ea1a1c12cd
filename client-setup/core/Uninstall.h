// "-uninstall": everything the set-up changed on this computer put back, in its order, then the
// engine's keys deleted. Needs no display.
#pragma once

#include "client-setup/core/SetupPlaces.h"
#include "client-setup/core/SetupPrompts.h"

// How long the monitor programs get to see their stop mutexes.
constexpr int kMonitorExitWaitMs = 3000;

void RunUninstall(const CSetupPlaces& places, CSetupPrompts& prompts,
                  int monitorExitWaitMs = kMonitorExitWaitMs);
