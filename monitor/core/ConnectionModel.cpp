/*
 * Computes the texts, icon and button states of the connection windows from the state word and the
 * engine's notices. Start fills the view once, OnEngineMessage updates it from dialer and
 * performance notices, and Tick follows the state word between them. They share m_view; the last
 * two compare it with a copy taken on entry to report whether anything changed. Retitle runs at
 * the end of each, since in the dialog it may clear the second line that earlier steps have set.
 */
#include "monitor/core/ConnectionModel.h"

#include <iterator>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorStrings.h"
#include "monitor/core/ReadMonitorObject.h"
#include "monitor/core/TrayIconChooser.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "shared/records/DialerState.h"
#include "shared/records/DunPerf.h"
#include "shared/records/MonitorCodes.h"

namespace {

// Registering before each lookup means callers need no set-up order.
std::string Text(uint32_t id) {
    monitorstrings::Register();
    return LoadString(id);
}

// The engine names no link it did not dial: it still leads to the Internet.
std::string ShownName(const std::string& name) {
    return name.empty() ? Text(monitorstrings::kTheInternet) : name;
}

// The looked-up string serves as the format, so it must take exactly one string argument.
std::string WithName(uint32_t id, const std::string& name) {
    return Format(Text(id).c_str(), ShownName(name).c_str());
}

bool Connected(const ConnectionFacts& facts) {
    return (facts.state & kStateReachable) != 0;
}

bool Dialling(const ConnectionFacts& facts) {
    return (facts.state & kStateDialling) != 0;
}

// Reached through an interface the engine did not bring up: nothing to connect or disconnect.
bool ForeignLink(const ConnectionFacts& facts) {
    return Connected(facts) && !(facts.state & kStateOwnLink);
}

}  // namespace

ConnectionFacts ConnectionFactsOf(const CMonitorApp& app) {
    ConnectionFacts facts;
    facts.state = app.State();
    facts.connectionName = app.ConnectionName();
    facts.allowRemoteDisconnect = app.AllowRemoteDisconnect();
    facts.satelliteAvailable = app.SatelliteAvailable() != 0;
    facts.advanced = app.IsAdvanced();
    return facts;
}

CConnectionModel::CConnectionModel(Window window, QLocale locale)
    : m_window(window), m_locale(std::move(locale)) {
    // These texts match the initial m_figuresCleared of true, so Tick has nothing to clear before
    // the first sample.
    const std::string notAvailable = Text(monitorstrings::kNotAvailable);
    m_view.bytesReceived = m_view.bytesSent = m_view.speed = m_view.duration = notAvailable;
}

void CConnectionModel::Start(const ConnectionFacts& facts, bool showAds) {
    m_view.statusText = CTrayIconChooser::StateText(facts.state);
    // Provisional: the icon id is still 0 on a new model, which no icon uses, so the first Tick
    // sets the buttons through SetButtons.
    m_view.connectVisible = m_view.disconnectVisible = !ForeignLink(facts);
    if (facts.allowRemoteDisconnect == 0) m_view.disconnectVisible = false;
    m_view.satelliteVisible = facts.satelliteAvailable;
    m_view.adsVisible = showAds;
    m_view.advancedVisible = m_window == Window::kStatusDialog && facts.advanced;
    Retitle(facts);
}

CConnectionModel::Effect CConnectionModel::OnEngineMessage(const CDVMessage& message,
                                                           const ConnectionFacts& facts) {
    Effect effect;
    const ConnectionView before = m_view;
    if (message.m_code == MON_EVT_DIALER_STATE) {
        if (auto notice = ReadMonitorObject<CDialerState>(message, RUNTIME_CLASS(CDialerState)))
            effect.connectionName = OnDialerState(*notice, facts);
    } else if (message.m_code == MON_EVT_PERFORMANCE) {
        if (auto sample = ReadMonitorObject<CDunPerf>(message, RUNTIME_CLASS(CDunPerf)))
            OnPerformance(*sample, facts);
    } else {
        // Other messages leave before Retitle, with the view untouched and changed still false.
        return effect;
    }
    Retitle(facts);
    effect.changed = !(m_view == before);
    return effect;
}

std::optional<std::string> CConnectionModel::OnDialerState(const CDialerState& notice,
                                                           const ConnectionFacts& facts) {
    m_view.statusText = m_lastDialerStateText = notice.m_stateText;
    // An existing connection takes precedence over a dial. Only a dial without an error returns a
    // name for the application to adopt; the notice's name is used there because the facts may
    // still hold an earlier one. In all other cases the notice's error text, possibly empty,
    // becomes the second line.
    if (Connected(facts)) {
        m_view.secondLine = WithName(monitorstrings::kConnectedTo, facts.connectionName);
    } else if (Dialling(facts) && notice.m_errorText.empty()) {
        m_view.secondLine = WithName(monitorstrings::kConnectingTo, notice.m_connectionName);
        return notice.m_connectionName;
    } else {
        m_view.secondLine = notice.m_errorText;
    }
    return std::nullopt;
}

void CConnectionModel::OnPerformance(const CDunPerf& sample, const ConnectionFacts& facts) {
    m_view.bytesReceived = CountText(sample.m_bytesReceived, m_locale);
    m_view.bytesSent = CountText(sample.m_bytesSent, m_locale);
    m_view.speed = SpeedText(sample.m_connectSpeed, m_locale);
    // Both times come from the sample, so this computer's clock plays no part in the duration.
    m_view.duration = DurationText((sample.m_sampleTime - sample.m_connectTime).GetTotalSeconds());
    // Only an empty line is filled, so an error text already shown stays.
    if (m_view.secondLine.empty() && Connected(facts))
        m_view.secondLine = WithName(monitorstrings::kConnectedTo, facts.connectionName);
    m_figuresCleared = false;
}

// The cast to uint32_t must come first: -1 becomes 4294967295, whereas widening it directly would
// extend the sign to 64 bits.
std::string CConnectionModel::CountText(int32_t count, const QLocale& locale) {
    // The engine's counters wrap at 4 GiB; past 2 GiB they are still counts, not debts.
    return locale.toString(static_cast<qulonglong>(static_cast<uint32_t>(count))).toStdString();
}

// Below 10000 the plain number is shown, so 9600 stays whole, while 28800 becomes 28.8 and 1500000
// becomes 1.5 in the next units. Zero and negative speeds read as not available.
std::string CConnectionModel::SpeedText(int32_t bitsPerSecond, const QLocale& locale) {
    if (bitsPerSecond <= 0) return Text(monitorstrings::kNotAvailable);
    std::string figure;
    uint32_t unit;
    if (bitsPerSecond >= 1000000) {
        figure = locale.toString(bitsPerSecond * 0.000001, 'f', 1).toStdString();
        unit = monitorstrings::kMbps;
    } else if (bitsPerSecond >= 10000) {
        figure = locale.toString(bitsPerSecond * 0.001, 'f', 1).toStdString();
        unit = monitorstrings::kKbps;
    } else {
        figure = locale.toString(bitsPerSecond).toStdString();
        unit = monitorstrings::kBps;
    }
    return figure + " " + Text(unit);
}

std::string CConnectionModel::DurationText(int64_t seconds) {
    // A sample dated before its link came up (a clock set back) shows no time, not a negative one.
    if (seconds < 0) seconds = 0;
    // Hours are not reduced to days and may outgrow two digits: 3725 gives 01:02:05 and 360000
    // gives 100:00:00.
    return Format("%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

bool CConnectionModel::Tick(const ConnectionFacts& facts) {
    const ConnectionView before = m_view;
    if (!m_figuresCleared && !Connected(facts)) ClearFigures();
    // During a dial the text is left alone here, so the last dialer notice stays readable.
    if (!Dialling(facts)) m_view.statusText = CTrayIconChooser::StateText(facts.state);

    int32_t icon;
    bool connectAllowed = false, disconnectAllowed = false;
    // The order decides when bits are combined: not reachable wins over engine unreachable, and
    // the dial animation appears only when neither is set.
    if (facts.state & kStateNotReachable) {
        icon = kNotConnectedIcon;
        connectAllowed = true;
    } else if (facts.state & kStateEngineUnreachable) {
        icon = kUnavailableIcon;
    } else {
        icon = kConnectedIcon;
        // Holds during a dial too, so the disconnect button can be offered before the link is up.
        disconnectAllowed = true;
        if (Dialling(facts)) {
            // The index advances before it is used, so a dial begins with 101. After entry 19,
            // again 101, it wraps to 100, which keeps the rise and fall of the pictures smooth.
            m_animationIndex = (m_animationIndex + 1) % static_cast<int32_t>(std::size(kDialFrames));
            icon = kDialFrames[m_animationIndex];
            m_view.statusText =
                m_lastDialerStateText.empty() ? Text(monitorstrings::kConnecting) : m_lastDialerStateText;
        }
    }
    // Every dial's animation starts again from its second picture.
    if (!Dialling(facts)) m_animationIndex = 0;

    // A steady icon leaves the buttons and second line alone, so a notice's text is not
    // overwritten on every tick. Neighbouring dial frames differ, so a dial passes through here
    // each time.
    if (icon != m_view.iconId) {
        m_view.iconId = icon;
        if (Connected(facts))
            m_view.secondLine = WithName(monitorstrings::kConnectedTo, facts.connectionName);
        SetButtons(facts, connectAllowed, disconnectAllowed);
    }
    Retitle(facts);
    return !(m_view == before);
}

// The flag limits this to once after a sample, until OnPerformance resets it. Clearing on every
// tick would wipe an error text from a later notice almost at once.
void CConnectionModel::ClearFigures() {
    const std::string notAvailable = Text(monitorstrings::kNotAvailable);
    m_view.bytesReceived = m_view.bytesSent = m_view.speed = m_view.duration = notAvailable;
    m_view.secondLine.clear();
    m_figuresCleared = true;
}

// Connect alone allowed shows only that button. Disconnect alone allowed hides connect and shows
// disconnect if remote disconnecting is permitted. With neither, as when the engine is
// unreachable, connect stays visible but disabled.
void CConnectionModel::SetButtons(const ConnectionFacts& facts, bool connectAllowed, bool disconnectAllowed) {
    if (ForeignLink(facts)) {
        m_view.connectVisible = m_view.disconnectVisible = false;
        return;
    }
    m_view.connectEnabled = connectAllowed;
    m_view.connectVisible = connectAllowed || !disconnectAllowed;
    m_view.disconnectVisible = m_view.disconnectEnabled =
        disconnectAllowed && facts.allowRemoteDisconnect != 0;
}

void CConnectionModel::Retitle(const ConnectionFacts& facts) {
    if (m_window != Window::kStatusDialog) return;
    if (Connected(facts) || Dialling(facts)) {
        m_view.title =
            WithName(Connected(facts) ? monitorstrings::kConnectedTo : monitorstrings::kConnectingTo,
                     facts.connectionName);
        // The title already names the link, so the dialog's second line is left for times when it
        // is neither connected nor dialling.
        m_view.secondLine.clear();
    } else {
        m_view.title = Text((facts.state & kStateNotReachable) ? monitorstrings::kNotConnectedTitle
                                                               : monitorstrings::kStatusTitle);
    }
}
