// The Options sheet's "General" page: how the program starts, the length of the recent engines
// list, the tree's tooltips and the order of the title bar.
#pragma once

#include "ui/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class COptionsGeneralPage : public CPropertyPage {
    Q_OBJECT
  public:
    explicit COptionsGeneralPage(QWidget* parent = nullptr);

    QComboBox* WhenStarting() const { return m_whenStarting; }
    QLineEdit* RecentSize() const { return m_recentSize; }
    QCheckBox* Tooltips() const { return m_tooltips; }
    QCheckBox* ServerNameFirst() const { return m_serverNameFirst; }
    QPushButton* Defaults() const { return m_defaults; }

    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    QComboBox* m_whenStarting;
    QLineEdit* m_recentSize;
    QCheckBox* m_tooltips;
    QCheckBox* m_serverNameFirst;
    QPushButton* m_defaults;
};
