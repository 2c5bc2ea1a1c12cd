// The set-up's folder chooser, address picker and copy dialog on Qt Widgets.
#pragma once

#include <QWidget>

#include "client-setup/core/SetupDialogs.h"

// Lets the set-up's steps open dialogs through the CSetupDialogs interface without depending on
// widgets. The parent may be null at first and be set once the main dialog exists; it is not
// owned.
class CWidgetDialogs : public CSetupDialogs {
  public:
    explicit CWidgetDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    std::optional<std::string> BrowseForFolder(const std::string& prompt, const std::string& start) override;
    std::optional<CPickedAddress> PickAddress(const std::vector<std::string>& addresses,
                                              const std::string& preselected, bool bind) override;
    CCopyOutcome Copy(const CCopyPlan& plan) override;

  private:
    QWidget* m_parent;
};
