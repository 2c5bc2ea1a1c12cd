// The Options sheet's "Toolbar" page: the main toolbar's customise dialog, flat buttons, and the
// toolbar's images beside the menu commands.
#pragma once

#include "ui/PropertyPage.h"

class CFlatToolBar;
class QCheckBox;
class QPushButton;

class COptionsToolbarPage : public CPropertyPage {
    Q_OBJECT
  public:
    // `toolBar` null: Buttons is disabled.
    explicit COptionsToolbarPage(CFlatToolBar* toolBar, QWidget* parent = nullptr);

    QPushButton* Buttons() const { return m_buttons; }
    QCheckBox* Flat() const { return m_flat; }
    QCheckBox* ButtonsInMenu() const { return m_buttonsInMenu; }
    QPushButton* Defaults() const { return m_defaults; }

    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    QPushButton* m_buttons;
    QCheckBox* m_flat;
    QCheckBox* m_buttonsInMenu;
    QPushButton* m_defaults;
};
