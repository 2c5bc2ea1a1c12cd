/*
 * Turns two signals of CMonitorApp into question windows and routes the answers back to it. A
 * shutdown answer passes through here, since it can lead on to the dial-up dialog; an online
 * answer goes to the application directly.
 */
#include "monitor/widgets/ConnectionPrompts.h"

#include "monitor/core/MonitorApp.h"
#include "monitor/widgets/SelectDialUp.h"

CConnectionPrompts::CConnectionPrompts(CMonitorApp& app, QObject* parent) : QObject(parent), m_app(app) {
    connect(&m_app, &CMonitorApp::serverShutDown, this, &CConnectionPrompts::AskServerShutDown);
    connect(&m_app, &CMonitorApp::serverOnline, this, &CConnectionPrompts::AskServerOnline);
}

CConnectionPrompts::~CConnectionPrompts() {
    // Every question deletes itself on closing and the QPointer then turns null, so this removes a
    // window still open and otherwise does nothing.
    delete m_question;
}

void CConnectionPrompts::AskServerShutDown() {
    m_question = CSwitchQuestion::NewServerShutDown();
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QDialog::finished, this, &CConnectionPrompts::OnShutDownAnswer);
    m_question->Show();
}

void CConnectionPrompts::AskServerOnline() {
    m_question = CSwitchQuestion::NewServerOnline();
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QDialog::finished, &m_app, &CMonitorApp::ServerOnlineAnswered);
    m_question->Show();
}

void CConnectionPrompts::OnShutDownAnswer(int answer) {
    // Only a true result goes on to the dial-up dialog; any other answer is finished with at this
    // point.
    if (!m_app.ServerShutDownAnswered(answer)) return;
    QDialog* dialUp = OpenSelectDialUp(m_app, nullptr, [&app = m_app](bool) { app.SelectDialUpEnded(); });
    m_app.DialogOpened(dialUp);
    connect(dialUp, &QDialog::finished, &m_app, [&app = m_app, dialUp] { app.DialogClosed(dialUp); });
}
