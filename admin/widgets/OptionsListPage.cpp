/*
 * Shows the item list preferences as check boxes and one group of radio buttons, and stores them
 * on OK. Show fills the controls from the stored choice or from the defaults. With no free text on
 * the page, there is nothing to validate.
 */
#include "admin/widgets/OptionsListPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"

COptionsListPage::COptionsListPage(QWidget* parent)
    : CPropertyPage(help_id::kListOptions, parent),
      m_gridlines(new QCheckBox("&Gridlines", this)),
      m_trackSelect(new QCheckBox("&Track Select", this)),
      m_headerDragDrop(new QCheckBox("&Header Drag and Drop", this)),
      m_fullRowSelect(new QCheckBox("&Full Row Select", this)),
      m_defaults(new QPushButton("&Defaults", this)) {
    setWindowTitle("List");
    auto* mode = new QGroupBox("Activate Mode", this);
    auto* modes = new QVBoxLayout(mode);
    // The position in this array must equal the number of the options::Activate value, because
    // Activate() uses that number as its index into m_activate.
    const char* texts[] = {"&Standard", "&One Click", "&Two Click"};
    for (size_t i = 0; i < 3; ++i) {
        // Radio buttons with the same parent exclude each other, so all three are made children of
        // the group box.
        m_activate[i] = new QRadioButton(texts[i], mode);
        modes->addWidget(m_activate[i]);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_defaults);
    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_gridlines, m_trackSelect, m_headerDragDrop, m_fullRowSelect})
        layout->addWidget(box);
    layout->addWidget(mode);
    layout->addStretch(1);
    layout->addLayout(bottom);
    connect(m_defaults, &QPushButton::clicked, this, [this] { Show(options::ListChoice{}); });
}

void COptionsListPage::Show(const options::ListChoice& choice) {
    m_gridlines->setChecked(choice.gridlines);
    m_trackSelect->setChecked(choice.trackSelect);
    m_headerDragDrop->setChecked(choice.headerDragDrop);
    m_fullRowSelect->setChecked(choice.fullRowSelect);
    // Checking one button clears the other two. The mode indexes an array of three, so it has to
    // be one of the three known values.
    Activate(choice.activate)->setChecked(true);
}

void COptionsListPage::OnInitPage() {
    Show(options::LoadList());
}

void COptionsListPage::OnOK() {
    options::ListChoice choice;
    choice.gridlines = m_gridlines->isChecked();
    choice.trackSelect = m_trackSelect->isChecked();
    choice.headerDragDrop = m_headerDragDrop->isChecked();
    choice.fullRowSelect = m_fullRowSelect->isChecked();
    // At most one button is checked; with none checked, the mode of a new ListChoice stays.
    for (options::Activate mode :
         {options::Activate::kStandard, options::Activate::kOneClick, options::Activate::kTwoClick})
        if (Activate(mode)->isChecked()) choice.activate = mode;
    options::StoreList(choice);
}
