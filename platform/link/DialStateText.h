// The words for a dial's progress state, as every dialer window and notice shows them.
#pragma once

#include <cstdint>
#include <string>

// "Unknown dialer state" for a state without words of its own.
std::string DialStateText(int32_t state);
