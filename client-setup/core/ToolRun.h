// Other programs the set-up asks (gsettings, xdg-user-dir), run without a shell in this run's home.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client-setup/core/SetupPlaces.h"

namespace tool_run {

// Whether `program` is found in PATH.
bool IsInstalled(const std::string& program);
// Its standard output when it ran and exited with 0; HOME and XDG_CONFIG_HOME are the places'.
std::optional<std::string> Run(const CSetupPlaces& places, const std::string& program,
                               const std::vector<std::string>& args);

}  // namespace tool_run
