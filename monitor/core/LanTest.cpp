/*
 * Runs a paced stream of equal frames to the engine and counts the bytes each way. Start takes the
 * app's socket and fills the window; after that both the socket's framesTaken signal and each
 * answer lead back to SendWhileRoom, which sends until HasRoom says no. Stop, a failed send or a
 * state that forbids testing ends the run, and the counts stay for display until the next Start.
 */
#include "monitor/core/LanTest.h"

#include <chrono>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorStrings.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "shared/records/MonitorCodes.h"

CLanTest::CLanTest(CMonitorApp& app, QLocale locale, QObject* parent)
    : QObject(parent), m_app(app), m_locale(std::move(locale)) {
    // "2009" and zeros; the NUL after the code ends the command's text.
    m_frame.assign(kFrameBytes, '\0');
    m_frame.replace(0, 4, Format("%d", static_cast<int>(MON_CMD_LAN_TEST)));
    // The text is now 10239 bytes, and with the NUL added on sending a frame is the 10240 bytes
    // that SendWhileRoom counts.
    m_frame.pop_back();  // SendText adds the last NUL
    connect(&m_app, &CMonitorApp::engineMessage, this, &CLanTest::OnEngineMessage);
    connect(&m_app, &CMonitorApp::trayChanged, this, &CLanTest::WatchState);
    m_lastState = m_app.State();
    ShowResults();
}

std::string CLanTest::ResultText(uint64_t bytes, int64_t elapsedMs, const QLocale& locale) {
    monitorstrings::Register();
    // For 1,280,000 bytes in 2500 ms: 1250 KB over 2.5 seconds is 500.00. Taking 0 ms as 1 avoids
    // a division by zero.
    double seconds = static_cast<double>(elapsedMs > 0 ? elapsedMs : 1) * 0.001;
    double rate = static_cast<double>(bytes) / 1024.0 / seconds;
    return Format(LoadString(monitorstrings::kLanTestResults).c_str(),
                  locale.toString(static_cast<qulonglong>(bytes)).toStdString().c_str(),
                  locale.toString(rate, 'f', 2).toStdString().c_str());
}

bool CLanTest::StateAllowsTest(int32_t state) {
    return !(state & (kStateEngineUnreachable | kStateDialling));
}

LanTestControls CLanTest::ControlsFor(bool running, int32_t state) {
    bool ok = StateAllowsTest(state);
    return {!running, !running && ok, running, running && ok, ok};
}

LanTestControls CLanTest::Controls() const {
    return ControlsFor(m_running, m_app.State());
}

int64_t CLanTest::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CLanTest::Start() {
    CMonitorClientSocket* socket = m_app.Socket();
    if (m_running || !socket || !socket->IsConnected() || !StateAllowsTest(m_app.State())) return;
    m_running = true;
    m_socket = socket;
    m_pacing = connect(socket, &CMonitorClientSocket::framesTaken, this, &CLanTest::SendWhileRoom);
    // The times and counts are reset before the first send, because SendWhileRoom adds to them at
    // once.
    m_startMs = m_lastDisplayMs = NowMs();
    m_bytesSent = m_bytesReceived = 0;
    emit controlsChanged();
    SendWhileRoom();
}

void CLanTest::Stop() {
    bool wasRunning = m_running;
    m_running = false;
    disconnect(m_pacing);
    m_socket.clear();
    ShowResults();
    if (wasRunning) emit controlsChanged();
}

bool CLanTest::HasRoom() const {
    // An engine may answer more than was asked: that leaves nothing unanswered, not a debt.
    uint64_t unanswered = m_bytesSent > m_bytesReceived ? m_bytesSent - m_bytesReceived : 0;
    return m_socket->FramesWaiting() < kMaxFramesWaiting && unanswered < kMaxUnansweredBytes;
}

void CLanTest::SendWhileRoom() {
    if (!m_running) return;
    if (!m_socket || m_socket->HasFailed()) return Stop();
    // m_running is tested before HasRoom because Stop clears m_socket, which HasRoom uses without
    // a check.
    while (m_running && HasRoom()) {
        if (!m_socket->SendText(m_frame)) return Stop();
        m_bytesSent += kFrameBytes;
    }
    ShowResultsEvery();
}

void CLanTest::OnEngineMessage(const CDVMessage& message) {
    if (message.m_code == MON_EVT_STATE) WatchState();
    if (message.m_code != MON_REP_LAN_TEST) return;
    // Answers that arrive after Stop are still added, and shown at once.
    m_bytesReceived += message.m_raw.size();
    if (m_running)
        SendWhileRoom();
    else
        ShowResults();
}

// Called for state messages and for tray changes alike; m_lastState keeps the second call for the
// same state from signalling again.
void CLanTest::WatchState() {
    int32_t state = m_app.State();
    if (m_running && !StateAllowsTest(state)) Stop();
    if (state == m_lastState) return;
    m_lastState = state;
    emit controlsChanged();
}

void CLanTest::ShowResultsEvery() {
    if (NowMs() - m_lastDisplayMs >= kDisplayEveryMs) ShowResults();
}

void CLanTest::ShowResults() {
    int64_t now = NowMs();
    m_lastDisplayMs = now;
    // Before the first Start m_startMs is 0, so the results read as zero bytes at a zero rate.
    int64_t elapsed = m_startMs ? now - m_startMs : 0;
    m_sendResults = ResultText(m_bytesSent, elapsed, m_locale);
    m_receiveResults = ResultText(m_bytesReceived, elapsed, m_locale);
    emit resultsChanged();
}
