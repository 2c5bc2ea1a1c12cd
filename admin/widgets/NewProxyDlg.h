// "New Proxy Server": the classes of service the Servers node offers, one of which the
// administrator picks.
#pragma once

#include <vector>

#include "platform/PopupMenuItem.h"
#include "ui/CheckedDialog.h"

class QListWidget;

class CNewProxyDlg : public CCheckedDialog {
  public:
    explicit CNewProxyDlg(const std::vector<CPopupMenuItem>& entries, QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    // The New command of the entry chosen with OK; 0 when none was selected.
    int32_t Chosen() const { return m_chosen; }

  protected:
    void Commit() override;

  private:
    QListWidget* m_list;
    int32_t m_chosen = 0;
};
