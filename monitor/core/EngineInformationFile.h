// "DV Information.ini": the engine computer's facts for the set-up tools, written in the program's
// folder, or in the program's settings folder when that one is not writable.
#pragma once

#include <string>

#include "shared/records/DvInformation.h"

// Writes the facts (a record never filled writes its empty values); the file's path, empty when
// neither folder could take it.
std::string WriteEngineInformation(const CDvInformation& facts, const std::string& programFolder);
// The folder used when the program's own is not writable.
std::string MonitorSettingsFolder();
