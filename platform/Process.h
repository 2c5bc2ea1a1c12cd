// Starting another program without waiting for it.
#pragma once

#include <string>
#include <vector>

// Starts `program` (a path, or a name looked up in PATH) with `args`; false when it could not be
// started. The child is reaped in the background so that it never lingers as a zombie.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);
// The folder of the running executable, without a trailing slash; empty when it cannot be read.
std::string ExecutableFolder();
