/*
 * Wraps the shared connection panel as a sheet page and adds one button below it. The panel does
 * the live work; the page only lays it out.
 */
#include "monitor/widgets/ConnectionPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/widgets/ConnectionPanel.h"

CConnectionPage::CConnectionPage(CMonitorApp& app, QWidget* parent) : CPropPage(app, kHelpId, parent) {
    setWindowTitle(tr("Connection"));
    m_panel = new CConnectionPanel(app, CConnectionModel::Window::kPage, this);
    m_statusOnly = new QPushButton(tr("&Status Only..."));
    // The click is passed on as a signal, leaving the switch of windows to whoever listens.
    connect(m_statusOnly, &QPushButton::clicked, this, &CConnectionPage::statusOnlyRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_statusOnly);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addStretch(1);
    layout->addLayout(buttons);
}
