// "Pick IP Address": which of this computer's addresses the engine accepts requests on.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>

#include <string>
#include <vector>

#include "client-setup/core/SetupDialogs.h"

class CPickIPDlg : public QDialog {
    Q_OBJECT
  public:
    CPickIPDlg(const std::vector<std::string>& addresses, const std::string& preselected, bool bind,
               QWidget* parent = nullptr);
    CPickedAddress Choice() const;
    QComboBox* Addresses() const { return m_addresses; }
    QCheckBox* Bind() const { return m_bind; }

  private:
    QComboBox* m_addresses;
    QCheckBox* m_bind;
};
