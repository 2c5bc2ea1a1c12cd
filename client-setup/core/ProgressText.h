// The copy dialog's texts: grouped byte counts, "x of y bytes (p%)" and the estimate of the time left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace progress_text {

// The number with the user's thousands separator in groups of three.
std::string GroupedInt(uint64_t value);
std::string BytesOf(uint64_t position, uint64_t size);
// The estimate after `elapsedSeconds` with `moved` bytes copied since the start and `left` to go;
// nullopt when there is none to give: no whole second yet, a minute's turn, or no bytes moved.
std::optional<std::string> Estimate(int64_t elapsedSeconds, uint64_t moved, uint64_t left);

}  // namespace progress_text
