// Stop Server for the engine on this computer, standing in for the engine's own Shut Down item: the
// engine is asked whether it warns before closing; when it does, its "Warning" asks the user, and
// only Yes stops it (after keeping the "Don't warn me again" choice in the engine). Nothing waits:
// the answer and the user's choice arrive on the program's loop.
#pragma once

#include <QObject>
#include <QPointer>

#include "monitor/core/MonitorApp.h"

class QCheckBox;
class QDialog;

class CStopServerPrompt : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Warning";
    static constexpr const char* kText =
        "Closing the Spindrel Engine will prevent other computers from monitoring the connection. If "
        "you restart the Spindrel Engine other computers will again be able to monitor the "
        "connection.\n\nAre you sure you want to shutdown the Spindrel Engine?";

    explicit CStopServerPrompt(CMonitorApp& app, QObject* parent = nullptr);
    ~CStopServerPrompt() override;

    // Asks the engine, then the user when the engine says so.
    void Run();
    // The open "Warning", when it is.
    QDialog* OpenDialog() const { return m_dialog; }

  private:
    void OnEngineMessage(const CDVMessage& message);
    void Ask();
    void StopEngine(bool warnAgain);

    CMonitorApp& m_app;
    // The socket asked: an answer on a later connection is not this question's.
    QPointer<CMonitorClientSocket> m_asked;
    QPointer<QDialog> m_dialog;
};
