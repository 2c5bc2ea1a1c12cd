// The places of this run: the environment's folders and the running program's own.
#pragma once

#include "client-setup/core/SetupPlaces.h"

// As root, a HOME owned by another user is set aside for root's own (the environment follows).
CSetupPlaces PlacesOfThisRun();
