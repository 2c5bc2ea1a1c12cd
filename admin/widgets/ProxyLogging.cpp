/*
 * Shows a service's event switches as check boxes in two groups under one master switch. A table
 * pairs each box with its label, its group and its place in the proxy's switch array, and both
 * loading and saving go through that table. The boxes exist from the constructor on but hold the
 * record's values only after OnInitPage, so OnOK must come after it.
 */
#include "admin/widgets/ProxyLogging.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "admin/core/ProxyPagePlan.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/WWWProxy.h"

namespace {

struct Event {
    const char* label;
    size_t index;  // of the proxy's event switch
    int group;
};

// The row number is the box's position in m_events, while index is the switch it stands for. They
// part after the third row: row 3, Session Traffic, uses switch 4, since switch 3 has no row.
constexpr std::array<Event, CProxyLogging::kShown> kEvents = {{
    {"&Session Creation", 0, 0},
    {"Server Co&nnect", 1, 0},
    {"&Request Details", 2, 0},
    {"Session &Traffic", 4, 0},
    {"Session Ter&mination", 5, 0},
    {"&Banned Access", 6, 0},
    {"Service Start && Sto&p", 7, 1},
    {"&Errors", 8, 1},
    {"C&onfiguration Changes", 9, 1},
    {"Authori&zation Failures", 10, 1},
}};
// A row of kEvents, not a switch index, so it must change if the Request Details row moves.
constexpr size_t kRequestDetails = 2;

}  // namespace

CProxyLogging::CProxyLogging(CProxy& proxy, QWidget* parent)
    : CSAPrefsSubDlg(proxy_page::kLogging, parent),
      m_proxy(proxy),
      m_log(new QCheckBox("&Log these events", this)),
      m_groups{new QGroupBox("Sessions", this), new QGroupBox("Service", this)} {
    setWindowTitle("Logging");
    std::array<QVBoxLayout*, 2> columns{new QVBoxLayout(m_groups[0]), new QVBoxLayout(m_groups[1])};
    for (size_t i = 0; i < kShown; ++i) {
        m_events[i] = new QCheckBox(kEvents[i].label, m_groups[static_cast<size_t>(kEvents[i].group)]);
        columns[static_cast<size_t>(kEvents[i].group)]->addWidget(m_events[i]);
    }
    for (QVBoxLayout* column : columns)
        column->addStretch(1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(m_groups[0]);
    groups->addWidget(m_groups[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addLayout(groups);
    layout->addStretch(1);
    connect(m_log, &QCheckBox::toggled, this, [this] { ApplyEnableRule(); });
}

void CProxyLogging::OnInitPage() {
    m_log->setChecked(m_proxy.m_logEvents != 0);
    for (size_t i = 0; i < kShown; ++i)
        m_events[i]->setChecked(m_proxy.m_eventSwitches[kEvents[i].index] != 0);
    bool requests = dynamic_cast<CWWWProxy*>(&m_proxy) || dynamic_cast<CDHCPProxy*>(&m_proxy);
    // A hidden box is still loaded and saved like the others, so its switch stays on or off as it
    // was.
    m_events[kRequestDetails]->setVisible(requests);
    ApplyEnableRule();
}

void CProxyLogging::ApplyEnableRule() {
    // Disabling a group leaves its checks alone, so turning logging off does not clear the chosen
    // events.
    for (QGroupBox* group : m_groups)
        group->setEnabled(m_log->isChecked());
}

void CProxyLogging::OnOK() {
    m_proxy.m_logEvents = m_log->isChecked() ? 1 : 0;
    for (size_t i = 0; i < kShown; ++i)
        m_proxy.m_eventSwitches[kEvents[i].index] = m_events[i]->isChecked() ? 1 : 0;
}
