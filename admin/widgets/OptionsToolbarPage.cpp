/*
 * Offers the toolbar's customise dialog and two check boxes for its look. The check boxes are
 * loaded in OnInitPage and stored in OnOK, while the Buttons button acts directly on the toolbar
 * and bypasses the settings handled here.
 */
#include "admin/widgets/OptionsToolbarPage.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/OptionsRules.h"
#include "admin/widgets/FlatToolBar.h"

COptionsToolbarPage::COptionsToolbarPage(CFlatToolBar* toolBar, QWidget* parent)
    : CPropertyPage(help_id::kToolbarOptions, parent),
      m_buttons(new QPushButton("&Buttons...", this)),
      m_flat(new QCheckBox("&Flat Toolbar", this)),
      m_buttonsInMenu(new QCheckBox("&Show Toolbar Buttons in Menus", this)),
      m_defaults(new QPushButton("&Defaults", this)) {
    setWindowTitle("Toolbar");
    // The customise dialog arranges the bar at once; the sheet's Cancel does not undo it.
    m_buttons->setEnabled(toolBar != nullptr);
    // Connected straight to the toolbar's own slot; without a toolbar there is no receiver to
    // connect to.
    if (toolBar) connect(m_buttons, &QPushButton::clicked, toolBar, &CFlatToolBar::Customize);
    auto* top = new QHBoxLayout;
    top->addWidget(m_buttons);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_defaults);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_flat);
    layout->addWidget(m_buttonsInMenu);
    layout->addStretch(1);
    layout->addLayout(bottom);
    // Resets the two check boxes only; the arrangement of the toolbar's buttons stays as it is.
    connect(m_defaults, &QPushButton::clicked, this, [this] {
        options::ToolbarChoice defaults = options::ToolbarDefaults();
        m_flat->setChecked(defaults.flat);
        m_buttonsInMenu->setChecked(defaults.buttonsInMenu);
    });
}

void COptionsToolbarPage::OnInitPage() {
    options::ToolbarChoice stored = options::LoadToolbar();
    m_flat->setChecked(stored.flat);
    m_buttonsInMenu->setChecked(stored.buttonsInMenu);
}

void COptionsToolbarPage::OnOK() {
    // The values go in by position, flat first. Both are bool, so swapping them would still
    // compile.
    options::StoreToolbar(options::ToolbarChoice{m_flat->isChecked(), m_buttonsInMenu->isChecked()});
}
