// What the IP Ranges view and the IP Ranges pages share: the line of a range, the check of its two
// addresses, the upper field following the lower one, and the note on the private ranges that a
// start with "-ipmasks" gives once.
#pragma once

#include <optional>
#include <string>

class CIPMask;

namespace ip_ranges {

inline constexpr const char* kInvalidRange =
    "Invalid IP address range.  Please use the format\n255.255.255.255.\n\nFor example, 192.168.0.1 or "
    "192.168.0.255.";  // 181
inline constexpr const char* kInvalidAddress =
    "Invalid IP address.  Please enter an\nIP address in the form of 198.168.0.1.";  // 284
inline constexpr const char* kPrivateRangesEntered =
    "The predefined private IP ranges have automatically\nbeen entered into the IP ranges.  If your local "
    "network\ndoes not use these IP ranges, you will need to add\nyour own IP ranges.";  // 234
inline constexpr int kPrivateRanges = 3;

// "lower<tab>upper".
std::string Line(const CIPMask& mask);
// Both ends are dotted addresses; their order is not checked.
bool IsRange(const std::string& lower, const std::string& upper);

// The note on the private ranges: armed by the "-ipmasks" start, given once, when a line added
// makes the list exactly three lines long.
class CPrivateRangesNote {
  public:
    static void Arm();
    // True once: when armed and `lines` is three (the arming is then used up).
    static bool Take(int lines);
};

}  // namespace ip_ranges

// The upper address follows the lower one while it was empty when the lower field took the focus,
// or while both held the same text; so typing one address fills both, and a range is made by
// editing the upper one afterwards.
class CMirrorRule {
  public:
    void OnLowerFocus(const std::string& upper) { m_on = upper.empty(); }
    // The upper field's new text when it follows the lower field's change, none when it stays.
    std::optional<std::string> OnLowerChanged(const std::string& lower, const std::string& upper);
    // The lower field was set without typing (filled or emptied by the program).
    void Reset(const std::string& lower) { m_lower = lower; }

  private:
    bool m_on = true;
    std::string m_lower;
};
