// The help topics of the engine's pages: the class library's dialog help ids (0x20000 and the
// page's template).
#pragma once

#include <cstdint>

namespace pagehelp {

constexpr int64_t kFromTemplate = 0x20000;
constexpr int64_t kIpRanges = kFromTemplate + 181;
constexpr int64_t kDial = kFromTemplate + 268;
constexpr int64_t kIcs = kFromTemplate + 270;
constexpr int64_t kServer = kFromTemplate + 1051;

}  // namespace pagehelp
