// The LAN test without its page: sends test frames to the engine, which answers each with one of
// the same length, and shows the bytes each way with their rates. Sends are paced by the socket
// (never more than two frames waiting; the next goes when the system took one), so the test
// measures the network and costs nothing while it waits, and by the answers: the engine drops a
// monitor that leaves hundreds of answers unread, so no more than a window's worth go unanswered.
// Counts are 64-bit: a fast LAN passes 4 GiB in seconds.
#pragma once

#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>

#include "shared/records/DVMessage.h"

class CMonitorApp;
class CMonitorClientSocket;

// What the page's buttons and labels show.
struct LanTestControls {
    bool testVisible = true, testEnabled = false;
    bool stopVisible = false, stopEnabled = false;
    bool resultsEnabled = false;

    bool operator==(const LanTestControls&) const = default;
};

class CLanTest : public QObject {
    Q_OBJECT
  public:
    static constexpr int32_t kFrameBytes = 10240;
    static constexpr int kMaxFramesWaiting = 2;
    // Half the answers the engine holds for a slow reader; a 100 Mbit/s link stays full up to a
    // round trip of 100 ms.
    static constexpr uint64_t kMaxUnansweredBytes = 128 * uint64_t(kFrameBytes);
    static constexpr int64_t kDisplayEveryMs = 500;

    explicit CLanTest(CMonitorApp& app, QLocale locale = QLocale(), QObject* parent = nullptr);

    // "1,280,000 Bytes (500.00 KB/sec)": the count and its rate over `elapsedMs` (0 taken as 1).
    static std::string ResultText(uint64_t bytes, int64_t elapsedMs, const QLocale& locale);
    // The buttons for a test running or not, with the engine's state word.
    static LanTestControls ControlsFor(bool running, int32_t state);
    // Neither unreachable nor dialling.
    static bool StateAllowsTest(int32_t state);

    void Start();
    void Stop();

    bool Running() const { return m_running; }
    uint64_t BytesSent() const { return m_bytesSent; }
    uint64_t BytesReceived() const { return m_bytesReceived; }
    const std::string& SendResults() const { return m_sendResults; }
    const std::string& ReceiveResults() const { return m_receiveResults; }
    LanTestControls Controls() const;

  signals:
    void resultsChanged();
    // Running or the engine's state changed: the buttons may change.
    void controlsChanged();

  private:
    static int64_t NowMs();
    bool HasRoom() const;
    void SendWhileRoom();
    void OnEngineMessage(const CDVMessage& message);
    void WatchState();
    void ShowResults();
    void ShowResultsEvery();

    CMonitorApp& m_app;
    QLocale m_locale;
    bool m_running = false;
    QPointer<CMonitorClientSocket> m_socket;
    QMetaObject::Connection m_pacing;
    std::string m_frame;
    int64_t m_startMs = 0;
    int64_t m_lastDisplayMs = 0;
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
    int32_t m_lastState = -1;
    std::string m_sendResults, m_receiveResults;
};
