// The Options sheet's "List" page: the look and the activation of every item list, one check box
// or radio button per bit of the lists' style.
#pragma once

#include "admin/core/OptionsRules.h"
#include "ui/PropertyPage.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

class COptionsListPage : public CPropertyPage {
    Q_OBJECT
  public:
    explicit COptionsListPage(QWidget* parent = nullptr);

    QCheckBox* Gridlines() const { return m_gridlines; }
    QCheckBox* TrackSelect() const { return m_trackSelect; }
    QCheckBox* HeaderDragDrop() const { return m_headerDragDrop; }
    QCheckBox* FullRowSelect() const { return m_fullRowSelect; }
    QRadioButton* Activate(options::Activate mode) const { return m_activate[static_cast<size_t>(mode)]; }
    QPushButton* Defaults() const { return m_defaults; }

    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    void Show(const options::ListChoice& choice);

    QCheckBox* m_gridlines;
    QCheckBox* m_trackSelect;
    QCheckBox* m_headerDragDrop;
    QCheckBox* m_fullRowSelect;
    QRadioButton* m_activate[3];
    QPushButton* m_defaults;
};
