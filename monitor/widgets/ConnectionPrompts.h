// Shows the connection switch's questions as the program asks them, hands the answers back, and
// opens "Select Dial-Up" after Dial.... Nothing holds the event loop, so the program's timer runs on
// while a question is open.
#pragma once

#include <QObject>
#include <QPointer>

#include "monitor/widgets/SwitchQuestion.h"

class CMonitorApp;

class CConnectionPrompts : public QObject {
    Q_OBJECT
  public:
    explicit CConnectionPrompts(CMonitorApp& app, QObject* parent = nullptr);
    ~CConnectionPrompts() override;

    // The open question, when one is.
    CSwitchQuestion* OpenQuestion() const { return m_question; }

  private:
    void AskServerShutDown();
    void AskServerOnline();
    void OnShutDownAnswer(int answer);

    CMonitorApp& m_app;
    QPointer<CSwitchQuestion> m_question;
};
