#include "admin/core/KillWatch.h"

#include "platform/NamedMutex.h"

CKillWatch::CKillWatch(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!NamedMutex::Exists(kMutexName)) return;
        m_timer.stop();
        emit stopRequested();
    });
    m_timer.start(kIntervalMs);
}
