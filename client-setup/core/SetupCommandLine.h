// The set-up program's switches: the arguments joined, lower-cased and trimmed, each switch found
// anywhere in that text ("-servernozrn" is also "-server").
#pragma once

#include <string>

#include "client-setup/core/BrowserSetupState.h"

std::string JoinArguments(int argc, char** argv);
void ApplySwitches(const std::string& commandLine, CBrowserSetupState& state);
