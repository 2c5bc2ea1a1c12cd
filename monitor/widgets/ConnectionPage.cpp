#include "monitor/widgets/ConnectionPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/core/MonitorStrings.h"
#include "monitor/widgets/AboutDlg.h"
#include "monitor/widgets/ConnectionPanel.h"
#include "platform/StringTable.h"

CConnectionPage::CConnectionPage(CMonitorApp& app, QWidget* parent) : CPropPage(app, kHelpId, parent) {
    setWindowTitle(tr("Connection"));
    monitorstrings::Register();
    m_panel = new CConnectionPanel(app, CConnectionModel::Window::kPage, this);
    m_statusOnly = new QPushButton(tr("&Status Only..."));
    auto* about = new QPushButton(QString::fromStdString(LoadString(monitorstrings::kAbout)));
    connect(m_statusOnly, &QPushButton::clicked, this, &CConnectionPage::statusOnlyRequested);
    connect(about, &QPushButton::clicked, this, [this] { OpenAboutDialog(App(), window()); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_statusOnly);
    buttons->addWidget(about);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addStretch(1);
    layout->addLayout(buttons);
}
