// The monitor program's LAN test run for a while against an engine, as the Test page runs it: the
// engine address and port come from the monitor's profile in QUOBREL_ROOT. Prints the bytes per
// second received and sent as the page figures them when stopped, then the page's two texts.
// Usage: LanTestBench SECONDS
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "monitor/core/LanTest.h"
#include "monitor/core/MonitorApp.h"

namespace {

// Runs the event loop until `done` or `boundMs` pass.
bool RunUntil(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    CMonitorApp app(QCoreApplication::applicationDirPath().toStdString());
    QTimer upkeep;
    QObject::connect(&upkeep, &QTimer::timeout, &app, &CMonitorApp::MaintainConnection);
    upkeep.start(CMonitorApp::kTimerMs);
    app.MaintainConnection();
    CLanTest test(app);
    if (!RunUntil([&] { return app.Socket() && app.Socket()->IsConnected() && test.Controls().testEnabled; },
                  10000)) {
        std::fprintf(stderr, "no engine\n");
        return 1;
    }
    test.Start();
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return !test.Running(); }, seconds * 1000);
    test.Stop();
    double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
    std::printf("%.0f %.0f\n%s\n%s\n", static_cast<double>(test.BytesReceived()) / elapsed,
                static_cast<double>(test.BytesSent()) / elapsed, test.ReceiveResults().c_str(),
                test.SendResults().c_str());
    return 0;
}
