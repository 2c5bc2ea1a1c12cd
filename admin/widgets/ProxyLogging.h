// The "Logging" page of a proxy service: whether it logs, and which ten of its eleven events (the
// fourth switch is not shown and keeps its value).
#pragma once

#include <array>

#include "ui/SAPrefsSubDlg.h"

class CProxy;
class QCheckBox;
class QGroupBox;

class CProxyLogging : public CSAPrefsSubDlg {
    Q_OBJECT
  public:
    static constexpr size_t kShown = 10;

    explicit CProxyLogging(CProxy& proxy, QWidget* parent = nullptr);

    QCheckBox* LogBox() const { return m_log; }
    // In the order shown.
    QCheckBox* EventBox(size_t i) const { return m_events[i]; }

    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    void ApplyEnableRule();

    CProxy& m_proxy;
    QCheckBox* m_log;
    std::array<QGroupBox*, 2> m_groups;
    std::array<QCheckBox*, kShown> m_events;
};
