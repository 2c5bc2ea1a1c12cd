// Watches a named mutex every 100 ms on a timer of its own: the removal tools create
// "KillBrackenfoldTrevallo" or "KillSpindrelMonitor" to end every running program of the kind. The
// timer also fires inside a modal box's loop, so an open box never hides the stop.
#pragma once

#include <QObject>
#include <QTimer>
#include <string>

class CKillWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervalMs = 100;

    explicit CKillWatch(std::string mutexName, QObject* parent = nullptr);

  signals:
    // The mutex exists: the program should quit (emitted once).
    void stopRequested();

  private:
    std::string m_mutexName;
    QTimer m_timer;
};
