// What the uninstall library does once the removal may go on: stops every part, deletes the
// monitor engine's address-range files, runs the set-up program and the hosts with their removal
// switches one after another, and deletes the monitor program's applications entry.
#pragma once

#include "removal/RemovalPlaces.h"
#include "removal/StopAllPrograms.h"

void RunRemoval(const CRemovalPlaces& places, const StopClock& clock = SystemClock());

// Starts `path` with `argument` and waits until it ends, however long; false when it did not start.
bool RunAndWait(const std::string& path, const std::string& argument);
