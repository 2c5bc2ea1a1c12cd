/*
 * Shows the engine's sharing settings and sends the edited ones back as a CIcsConf. OnInitPage
 * builds the page disabled and asks for the report; OnEngineMessage stores that in m_conf, fills
 * the controls and enables them. The two adapter lists depend on each other, so each choice in one
 * runs Refill over both. m_conf supplies the adapter names for this, and until it is set neither
 * Refill nor OnOK does anything.
 */
#include "monitor/widgets/ICSConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "monitor/core/ReadMonitorObject.h"
#include "monitor/widgets/PageHelp.h"
#include "shared/records/MonitorCodes.h"

namespace {

// The adapters of `all` except `chosenElsewhere`, with `current` chosen (else the first).
void Fill(QComboBox* combo, const std::vector<std::string>& all, const QString& chosenElsewhere,
          const QString& current) {
    combo->clear();
    for (const std::string& adapter : all) {
        QString name = QString::fromStdString(adapter);
        if (name != chosenElsewhere) combo->addItem(name);
    }
    // findText gives -1 for a name not in the list, which becomes 0, the first adapter. An empty
    // list stays without a choice.
    combo->setCurrentIndex(std::max(0, combo->findText(current)));
}

}  // namespace

CICSConfiguration::CICSConfiguration(CMonitorApp& app, QWidget* parent)
    : CPropPage(app, pagehelp::kIcs, parent), m_channel(app) {
    setWindowTitle(QStringLiteral("ICS"));
}

CICSConfiguration::~CICSConfiguration() = default;

void CICSConfiguration::OnInitPage() {
    auto* layout = new QVBoxLayout(this);
    m_enable = new QCheckBox(QStringLiteral("&Enable Internet Connection Sharing"), this);
    m_showIcon = new QCheckBox(QStringLiteral("Sh&ow Icon in Taskbar"), this);
    layout->addWidget(m_enable);
    layout->addWidget(m_showIcon);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    m_internet = new QComboBox(this);
    m_homeNetwork = new QComboBox(this);
    auto* internetLabel = new QLabel(QStringLiteral("&Internet connection:"), this);
    auto* homeLabel = new QLabel(QStringLiteral("&Home network adapter:"), this);
    internetLabel->setBuddy(m_internet);
    homeLabel->setBuddy(m_homeNetwork);
    fields->addRow(internetLabel, m_internet);
    fields->addRow(homeLabel, m_homeNetwork);
    layout->addStretch(1);

    // clicked is not raised by setChecked, so showing the engine's report does not mark the page
    // as modified.
    connect(m_enable, &QCheckBox::clicked, this, [this] { SetModified(true); });
    connect(m_showIcon, &QCheckBox::clicked, this, [this] { SetModified(true); });
    for (QComboBox* combo : {m_internet, m_homeNetwork})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            // Clearing and filling the lists raises this same signal; without the test Refill
            // would call itself again and a report would count as an edit.
            if (m_filling) return;
            Refill(m_internet->currentText(), m_homeNetwork->currentText());
            SetModified(true);
        });
    SetUsable(false);
    m_channel.SendCode(MON_CMD_GET_ICS_CONFIG);
}

void CICSConfiguration::SetUsable(bool usable) {
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(usable);
}

void CICSConfiguration::OnEngineMessage(const CDVMessage& message) {
    if (!IsCreated() || message.m_code != MON_EVT_ICS_CONFIG) return;
    std::unique_ptr<CIcsConf> conf = ReadMonitorObject<CIcsConf>(message, RUNTIME_CLASS(CIcsConf));
    if (!conf) return;
    // Stored before Refill, which takes the adapter lists from it. Each further report replaces
    // what the page shows.
    m_conf = std::move(conf);
    m_enable->setChecked(m_conf->m_words[CIcsConf::kSharingEnabled] != 0);
    m_showIcon->setChecked(m_conf->m_words[CIcsConf::kShowTrayIcon] != 0);
    Refill(QString::fromStdString(m_conf->m_externalAdapter),
           QString::fromStdString(m_conf->m_internalAdapter));
    SetUsable(true);
}

// Take adapters A, B and C in both lists, with A for the Internet and B at home: the first list
// offers A and C, the second B and C. Choosing C for the Internet leaves A and C in the first and
// gives A and B to the second, with B still chosen.
void CICSConfiguration::Refill(const QString& internet, const QString& homeNetwork) {
    if (!m_conf) return;
    m_filling = true;
    Fill(m_internet, m_conf->m_allAdapters, homeNetwork, internet);
    // Reads back what the first list really chose, as Fill may have fallen back to its first
    // adapter.
    Fill(m_homeNetwork, m_conf->m_otherAdapters, m_internet->currentText(), homeNetwork);
    m_filling = false;
}

void CICSConfiguration::OnOK() {
    if (!IsCreated() || !m_conf) return;
    // A new record carries just the two switches and the two chosen adapters; the lists of
    // available adapters are not copied into it.
    CIcsConf conf;
    conf.m_words[CIcsConf::kSharingEnabled] = m_enable->isChecked() ? 1 : 0;
    conf.m_words[CIcsConf::kShowTrayIcon] = m_showIcon->isChecked() ? 1 : 0;
    conf.m_externalAdapter = m_internet->currentText().toStdString();
    conf.m_internalAdapter = m_homeNetwork->currentText().toStdString();
    m_channel.SendObject(conf, MON_CMD_SET_ICS_CONFIG);
}
