/*
 * Formats and checks IP ranges as text, hands out a one-time note through a file-wide flag, and
 * decides when an upper address copies the lower one.
 */
#include "admin/core/IPRangeRules.h"

#include <cstdint>

#include "shared/records/DottedAddress.h"
#include "shared/records/IPMask.h"

namespace ip_ranges {

namespace {
bool s_noteArmed = false;
}

std::string Line(const CIPMask& mask) {
    return mask.m_firstAddress + "\t" + mask.m_secondAddress;
}

bool IsRange(const std::string& lower, const std::string& upper) {
    uint32_t address;
    return ParseDottedAddress(lower, address) && ParseDottedAddress(upper, address);
}

void CPrivateRangesNote::Arm() {
    s_noteArmed = true;
}

bool CPrivateRangesNote::Take(int lines) {
    if (!s_noteArmed || lines != kPrivateRanges) return false;
    s_noteArmed = false;
    return true;
}

}  // namespace ip_ranges

std::optional<std::string> CMirrorRule::OnLowerChanged(const std::string& lower, const std::string& upper) {
    // The old lower text is compared before it is replaced: going from "1" to "10" still carries
    // over to an upper field holding "1".
    bool follows = m_on || m_lower == upper;
    m_lower = lower;
    if (!follows) return std::nullopt;
    return lower;
}
