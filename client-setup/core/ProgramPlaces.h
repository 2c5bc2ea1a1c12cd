// The places of this run: the environment's folders and the running program's own.
#pragma once

#include "client-setup/core/SetupPlaces.h"

CSetupPlaces PlacesOfThisRun();
