// "Exclude Sites or URLs": the sites a report leaves out, edited as a list of names (kept in lower
// case, each once) and handed back on OK.
#pragma once

#include <string>
#include <vector>

#include "ui/CheckedDialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class CExcludeSitesDlg : public CCheckedDialog {
    Q_OBJECT
  public:
    static constexpr const char* kAlreadyListed = "Site already exists in the list.";

    // The list is written on OK only.
    explicit CExcludeSitesDlg(std::vector<std::string>& sites, QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    QLineEdit* SiteBox() const { return m_site; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

  protected:
    void Commit() override;

  private:
    void Add();
    void Remove();
    void EnableButtons();

    std::vector<std::string>& m_sites;
    QListWidget* m_list;
    QLineEdit* m_site;
    QPushButton* m_add;
    QPushButton* m_remove;
};
