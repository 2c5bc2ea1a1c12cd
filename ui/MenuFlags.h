// The menu flags that item records carry, with the values their senders use.
#pragma once

#include <cstdint>

namespace menuflags {
constexpr uint32_t kGrayed = 0x0001;
constexpr uint32_t kDisabled = 0x0002;
constexpr uint32_t kChecked = 0x0008;
constexpr uint32_t kRadioCheck = 0x0200;
constexpr uint32_t kSeparator = 0x0800;
constexpr uint32_t kDefault = 0x1000;
// Alone, this value means an enabled item with the radio mark set.
constexpr uint32_t kRadioChecked = 0x80000000u;
}  // namespace menuflags
