// Watches the named mutex "KillBrackenfoldTrevallo" every 100 ms: the removal tools create it to
// end every running configuration program.
#pragma once

#include <QObject>
#include <QTimer>

class CKillWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kMutexName = "KillBrackenfoldTrevallo";
    static constexpr int kIntervalMs = 100;

    explicit CKillWatch(QObject* parent = nullptr);

  signals:
    // The mutex exists: the program should quit (emitted once).
    void stopRequested();

  private:
    QTimer m_timer;
};
