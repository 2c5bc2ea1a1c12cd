// The Qt event loop for tests without a display: one QCoreApplication for the process, and a wait
// that runs the loop until a condition holds (the time is only the bound of a failure).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

inline QCoreApplication& TestApplication() {
    // A test program with windows has made its QApplication already.
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "admin-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

inline bool WaitUntil(const std::function<bool()>& done, int boundMs = 10000) {
    TestApplication();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
