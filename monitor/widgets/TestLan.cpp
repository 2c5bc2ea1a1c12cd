/*
 * Shows a LAN test as two figures and a pair of buttons that start and stop it. Clicks go straight
 * to the test object, whose signals come back to UpdateControls and ShowResults. The page keeps no
 * test state of its own: both methods read everything again from the test, so they can be called
 * at any time and in either order.
 */
#include "monitor/widgets/TestLan.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/widgets/AboutDlg.h"

CTestLan::CTestLan(CMonitorApp& app, QWidget* parent)
    : CPropPage(app, kHelpId, parent),
      m_test(app),
      m_start(new QPushButton(QStringLiteral("&Test LAN"), this)),
      m_stop(new QPushButton(QStringLiteral("&Stop Test"), this)),
      m_sendLabel(new QLabel(QStringLiteral("Send:"), this)),
      m_receiveLabel(new QLabel(QStringLiteral("Receive:"), this)),
      m_sendResults(new QLabel(this)),
      m_receiveResults(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Test"));
    auto* about = new QPushButton(QStringLiteral("&About..."), this);
    // The figures are plain texts: the screen reader names them by their labels.
    m_sendResults->setAccessibleName(QStringLiteral("Send"));
    m_receiveResults->setAccessibleName(QStringLiteral("Receive"));
    for (QLabel* figure : {m_sendResults, m_receiveResults})
        figure->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* figures = new QGridLayout;
    figures->addWidget(m_sendLabel, 0, 0);
    figures->addWidget(m_sendResults, 0, 1);
    figures->addWidget(m_receiveLabel, 1, 0);
    figures->addWidget(m_receiveResults, 1, 1);
    figures->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(about);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(figures);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_start, &QPushButton::clicked, &m_test, &CLanTest::Start);
    connect(m_stop, &QPushButton::clicked, &m_test, &CLanTest::Stop);
    connect(about, &QPushButton::clicked, this, [this] { OpenAboutDialog(App(), this); });
    connect(&m_test, &CLanTest::resultsChanged, this, &CTestLan::ShowResults);
    connect(&m_test, &CLanTest::controlsChanged, this, &CTestLan::UpdateControls);
    // Draws the first state by hand; until a signal came, both buttons would otherwise show and
    // the figures would be blank.
    UpdateControls();
    ShowResults();
}

// The page has no settings to save, so stopping the test is all there is to do.
void CTestLan::OnOK() {
    m_test.Stop();
}

void CTestLan::UpdateControls() {
    LanTestControls controls = m_test.Controls();
    m_start->setVisible(controls.testVisible);
    m_start->setEnabled(controls.testEnabled);
    m_stop->setVisible(controls.stopVisible);
    m_stop->setEnabled(controls.stopEnabled);
    for (QWidget* widget : {static_cast<QWidget*>(m_sendLabel), static_cast<QWidget*>(m_receiveLabel),
                            static_cast<QWidget*>(m_sendResults), static_cast<QWidget*>(m_receiveResults)})
        widget->setEnabled(controls.resultsEnabled);
    // Stop is chosen whenever it is visible, so Enter ends a running test and starts one
    // otherwise.
    QPushButton* shown = controls.stopVisible ? m_stop : m_start;
    shown->setDefault(true);
    (shown == m_stop ? m_start : m_stop)->setDefault(false);
    // The focus follows the swapped button only while the page is on screen. During construction,
    // or behind another page, taking it would pull the keyboard away from where the user is
    // working.
    if (shown->isEnabled() && isVisible()) shown->setFocus();
}

void CTestLan::ShowResults() {
    m_sendResults->setText(QString::fromStdString(m_test.SendResults()));
    m_receiveResults->setText(QString::fromStdString(m_test.ReceiveResults()));
}
