/*
 * Turns the engine's state word into a tray picture and a tip text. The picture choice keeps a
 * little animation state between calls and advances it by the caller's clock, so one chooser
 * should serve one icon and be given times that do not run backwards. The text choice keeps no
 * state.
 */
#include "monitor/core/TrayIconChooser.h"

#include <iterator>

#include "monitor/core/MonitorStrings.h"
#include "platform/StringTable.h"
#include "shared/records/MonitorCodes.h"

namespace {

// At 200 ms a step the five entries fill one second: two flashes of the active picture, then a
// longer rest on the connected one.
constexpr int32_t kTrafficCycle[] = {CTrayIconChooser::kActiveIcon, CTrayIconChooser::kConnectedIcon,
                                     CTrayIconChooser::kActiveIcon, CTrayIconChooser::kConnectedIcon,
                                     CTrayIconChooser::kConnectedIcon};

}  // namespace

int32_t CTrayIconChooser::IconId(int32_t state, int64_t nowMs, int64_t lastTrafficMs) {
    if (state & kStateReachable) {
        // Traffic at 5000 still animates at 5999 and stops at 6000. Resetting the index makes the
        // next burst start its cycle afresh.
        if (lastTrafficMs == 0 || nowMs - lastTrafficMs >= kTrafficShownMs) {
            m_animationIndex = -1;
            return kConnectedIcon;
        }
        if (m_animationIndex < 0 || nowMs - m_animationTime >= kTrafficStepMs) {
            // From -1 this gives entry 0, the active picture, so new traffic shows at once; from 4
            // it wraps back to 0.
            m_animationIndex = (m_animationIndex + 1) % static_cast<int32_t>(std::size(kTrafficCycle));
            m_animationTime = nowMs;
        }
        return kTrafficCycle[m_animationIndex];
    }
    m_animationIndex = -1;
    if (state & kStateNotReachable) return kNotConnectedIcon;
    if (!(state & kStateDialling)) return kUnavailableIcon;
    if (nowMs - m_blinkTime >= kDialStepMs) {
        // The first look at a dial shows the active picture.
        m_blinkIcon = m_blinkTime == 0 || m_blinkIcon == kNotConnectedIcon ? kActiveIcon : kNotConnectedIcon;
        // The time moves only when the picture flips, so calls closer together than 500 ms return
        // the same picture.
        m_blinkTime = nowMs;
    }
    return m_blinkIcon;
}

std::string CTrayIconChooser::StateText(int32_t state) {
    monitorstrings::Register();
    using namespace monitorstrings;
    if (state & kStateReachable) return LoadString(kConnected);
    if (state & kStateNotReachable) return LoadString(kNotConnected);
    if (state & kStateDialling) return LoadString(kConnecting);
    if (state & kStateEngineUnreachable) return LoadString(kUnavailable);
    return LoadString(kStatusUnknown);
}
