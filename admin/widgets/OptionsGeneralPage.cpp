/*
 * Shows the general preferences in the page's controls and stores them again on OK. Loading and
 * Defaults both go through the local Show function, which works on the page's public accessors.
 * Nothing is stored before OnOK, which expects that ValidatePage has already accepted the length
 * of the list.
 */
#include "admin/widgets/OptionsGeneralPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/OptionsRules.h"
#include "admin/widgets/OptionsDlg.h"
#include "ui/core/Form.h"

namespace {

void Show(COptionsGeneralPage& page, const options::GeneralChoice& choice) {
    // A value no entry stands for shows as the first choice.
    bool known = choice.whenStarting >= 0 && choice.whenStarting < page.WhenStarting()->count();
    // With the three entries, 0 to 2 are selected as they are, while 3 or -1 selects entry 0. OnOK
    // then stores that 0 in place of the unknown value.
    page.WhenStarting()->setCurrentIndex(known ? choice.whenStarting : 0);
    page.RecentSize()->setText(QString::number(choice.recentSize));
    page.Tooltips()->setChecked(choice.tooltips);
    page.ServerNameFirst()->setChecked(choice.serverNameFirst);
}

}  // namespace

COptionsGeneralPage::COptionsGeneralPage(QWidget* parent)
    : CPropertyPage(help_id::kGeneralOptions, parent),
      m_whenStarting(new QComboBox(this)),
      m_recentSize(new QLineEdit(this)),
      m_tooltips(new QCheckBox("Show &Tooltips in Left Pane", this)),
      m_serverNameFirst(new QCheckBox("Sho&w Engine Name or IP Address on Title Bar First", this)),
      m_defaults(new QPushButton("&Defaults", this)) {
    setWindowTitle("General");
    // The position of an entry is the number stored as whenStarting, so reordering these texts
    // would change the meaning of settings already saved.
    m_whenStarting->addItems(
        {"Connect to the last Brackenfold Engine", "Ask for User ID, and Password", "Start disconnected"});
    auto* startLabel = new QLabel("&When Starting Brackenfold Trevallo:", this);
    startLabel->setBuddy(m_whenStarting);
    auto* recentLabel = new QLabel("&Recent Brackenfold Engine List contains:", this);
    recentLabel->setBuddy(m_recentSize);
    // Twice the width of four zeros, measured in the field's own font, so the field grows with the
    // font.
    m_recentSize->setMaximumWidth(m_recentSize->fontMetrics().horizontalAdvance("0000") * 2);

    auto* recent = new QHBoxLayout;
    recent->addWidget(recentLabel);
    recent->addWidget(m_recentSize);
    recent->addWidget(new QLabel("entries", this));
    recent->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_defaults);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startLabel);
    layout->addWidget(m_whenStarting);
    layout->addSpacing(8);
    layout->addLayout(recent);
    layout->addWidget(m_tooltips);
    layout->addWidget(m_serverNameFirst);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The defaults are those of a freshly made GeneralChoice; they reach the settings only through
    // OnOK.
    connect(m_defaults, &QPushButton::clicked, this, [this] { Show(*this, options::GeneralChoice{}); });
}

void COptionsGeneralPage::OnInitPage() {
    Show(*this, options::LoadGeneral());
}

bool COptionsGeneralPage::ValidatePage() {
    // The refusal is empty when the text is a number within the limits; otherwise it is the
    // message to show.
    if (std::optional<std::string> refusal =
            DialogIntRefusal(m_recentSize->text().toStdString(), options::kMinRecent, options::kMaxRecent))
        return RefuseCount(m_recentSize, *refusal);
    return true;
}

void COptionsGeneralPage::OnOK() {
    options::GeneralChoice choice;
    choice.whenStarting = m_whenStarting->currentIndex();
    // Dereferenced without a test, which holds only for text that ValidatePage has passed.
    choice.recentSize = *ParseDialogInt(m_recentSize->text().toStdString());
    choice.tooltips = m_tooltips->isChecked();
    choice.serverNameFirst = m_serverNameFirst->isChecked();
    options::StoreGeneral(choice);
}
