// What the Connection page and the Status dialog show, without their widgets: both follow the state
// word on the window's 100 ms tick and fill their figures from the engine's dialer-state (2004) and
// performance (2005) notices. The window owns the timer and copies View() into its controls
// whenever a call reports a change.
#pragma once

#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/records/DVMessage.h"

class CDialerState;
class CDunPerf;
class CMonitorApp;

// What the windows read of the application on every call.
struct ConnectionFacts {
    int32_t state = 0;
    std::string connectionName;
    int32_t allowRemoteDisconnect = 1;
    bool satelliteAvailable = false;
    bool advanced = false;
};
ConnectionFacts ConnectionFactsOf(const CMonitorApp& app);

struct ConnectionView {
    std::string title;  // the Status dialog's; empty for the page
    std::string statusText;
    std::string secondLine;  // an error, or where the link goes
    std::string bytesReceived, bytesSent, speed, duration;
    int32_t iconId = 0;  // the big picture; 0 before the first tick
    bool connectVisible = true, connectEnabled = true;
    bool disconnectVisible = true, disconnectEnabled = true;
    bool satelliteVisible = true;
    // The maker's picture link (page) or the dialog's lower part, cut off when Setup "ShowAds" is 0.
    bool adsVisible = true;
    // "&Advanced..." of the dialog.
    bool advancedVisible = false;

    bool operator==(const ConnectionView&) const = default;
};

class CConnectionModel {
  public:
    enum class Window { kPage, kStatusDialog };
    // The animation shown while dialling, one step per tick.
    static constexpr int32_t kDialFrames[] = {100, 101, 102, 103, 111, 112, 113, 114, 115, 116,
                                              117, 116, 115, 114, 113, 112, 111, 103, 102, 101};
    static constexpr int32_t kNotConnectedIcon = 109;
    static constexpr int32_t kUnavailableIcon = 110;
    static constexpr int32_t kConnectedIcon = 108;

    explicit CConnectionModel(Window window, QLocale locale = QLocale());

    const ConnectionView& View() const { return m_view; }

    // The window opens; the first Tick follows at once or within 100 ms.
    void Start(const ConnectionFacts& facts, bool showAds);
    struct Effect {
        bool changed = false;
        // A dial's connection name that the application takes as its own.
        std::optional<std::string> connectionName;
    };
    // Any engine message; only 2004 and 2005 matter here.
    Effect OnEngineMessage(const CDVMessage& message, const ConnectionFacts& facts);
    // One 100 ms tick; true when the view changed.
    bool Tick(const ConnectionFacts& facts);

    // The texts of one sample, for a locale: grouped counts, the speed with its unit, and hours (any
    // number of them) with minutes and seconds.
    static std::string CountText(int32_t count, const QLocale& locale);
    static std::string SpeedText(int32_t bitsPerSecond, const QLocale& locale);
    static std::string DurationText(int64_t seconds);

  private:
    std::optional<std::string> OnDialerState(const CDialerState& notice, const ConnectionFacts& facts);
    void OnPerformance(const CDunPerf& sample, const ConnectionFacts& facts);
    void ClearFigures();
    void SetButtons(const ConnectionFacts& facts, bool connectAllowed, bool disconnectAllowed);
    // The dialog's title after every update.
    void Retitle(const ConnectionFacts& facts);

    Window m_window;
    QLocale m_locale;
    ConnectionView m_view;
    bool m_figuresCleared = true;
    int32_t m_animationIndex = 0;
    std::string m_lastDialerStateText;
};
