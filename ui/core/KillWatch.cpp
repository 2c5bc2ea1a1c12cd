/*
 * Polls for the mutex and stops its timer before signalling, so that the signal comes only once.
 */
#include "ui/core/KillWatch.h"

#include "platform/NamedMutex.h"

CKillWatch::CKillWatch(std::string mutexName, QObject* parent)
    : QObject(parent), m_mutexName(std::move(mutexName)) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!NamedMutex::Exists(m_mutexName)) return;
        m_timer.stop();
        emit stopRequested();
    });
    m_timer.start(kIntervalMs);
}
