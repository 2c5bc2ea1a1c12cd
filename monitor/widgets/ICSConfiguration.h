// The ICS page: connection sharing on the engine's computer, as the engine reports it: whether it
// is on, whether its icon shows, the connection to the Internet and the home network's adapter (an
// adapter is never offered for both sides). Nothing can be edited before the engine's report.
#pragma once

#include <memory>

#include "monitor/widgets/PageChannel.h"
#include "monitor/widgets/PropPage.h"
#include "shared/records/IcsConf.h"

class QCheckBox;
class QComboBox;

class CICSConfiguration : public CPropPage {
    Q_OBJECT
  public:
    explicit CICSConfiguration(CMonitorApp& app, QWidget* parent = nullptr);
    ~CICSConfiguration() override;

    void OnOK() override;
    void OnEngineMessage(const CDVMessage& message) override;

    QComboBox* Internet() const { return m_internet; }
    QComboBox* HomeNetwork() const { return m_homeNetwork; }

  protected:
    void OnInitPage() override;

  private:
    QComboBox* AddCombo(const char* label);
    // Both lists again, each without what the other has chosen.
    void Refill(const QString& internet, const QString& homeNetwork);
    void SetUsable(bool usable);

    CPageChannel m_channel;
    std::unique_ptr<CIcsConf> m_conf;
    QCheckBox* m_enable = nullptr;
    QCheckBox* m_showIcon = nullptr;
    QComboBox* m_internet = nullptr;
    QComboBox* m_homeNetwork = nullptr;
    bool m_filling = false;
};
