// Which of the tray's pictures the state word shows, and its tip. The connected icon blinks while
// there was traffic in the last second and the dialling icon alternates; both run on the clock the
// caller passes, so the choice can be tested step by step.
#pragma once

#include <cstdint>
#include <string>

class CTrayIconChooser {
  public:
    // The picture ids, one per look.
    static constexpr int32_t kConnectedIcon = 99;
    static constexpr int32_t kNotConnectedIcon = 105;
    static constexpr int32_t kUnavailableIcon = 106;
    static constexpr int32_t kActiveIcon = 107;

    static constexpr int64_t kTrafficShownMs = 1000;
    static constexpr int64_t kTrafficStepMs = 200;
    static constexpr int64_t kDialStepMs = 500;

    // `lastTrafficMs`: when two traffic samples last differed (0: never).
    int32_t IconId(int32_t state, int64_t nowMs, int64_t lastTrafficMs);
    static std::string StateText(int32_t state);

  private:
    int32_t m_animationIndex = -1;
    int64_t m_animationTime = 0;
    int32_t m_blinkIcon = kActiveIcon;
    int64_t m_blinkTime = 0;
};
