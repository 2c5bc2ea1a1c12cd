/*
 * Edits one site's filter in a dialog built from two tables, one of switches and one of the group
 * boxes that hold them. The constructor copies the record into m_selections and fills the controls
 * from it; the user and group selections are edited in that copy, while switches, name and
 * description live in their widgets. Store writes both back into a record. Commit then either
 * leaves the sending to the base dialog or keeps the result for the caller.
 */
#include "admin/widgets/FilterSiteDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/core/HelpIds.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/SiteNames.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FavoritesButton.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/ConfigCodes.h"

namespace {

constexpr int32_t kFilterIcon = 284;
constexpr int32_t kApplyToIcon = 5028;

// Ties a check box's text to the record field it edits, so the constructor and Store can both loop
// over one table.
struct SwitchField {
    const char* text;
    int32_t CFilterSite::*value;
};

// The position here is also the index into m_switches and the number that kGroupBoxes counts by.
// Adding or moving a row means changing the group ranges, and the array's size of 15 in the
// header, along with it.
const SwitchField kSwitchFields[] = {
    {"Advertisements", &CFilterSite::m_advertisements},
    {"Animations", &CFilterSite::m_animations},
    {"Auto Refresh", &CFilterSite::m_autoRefresh},
    {"Pop-up Windows", &CFilterSite::m_popupWindows},
    {"Background Images", &CFilterSite::m_backgroundImages},
    {"Background Sound", &CFilterSite::m_backgroundSound},
    {"Java Applets", &CFilterSite::m_javaApplets},
    {"Java Script", &CFilterSite::m_javaScript},
    {"VB Script", &CFilterSite::m_vbScript},
    {"Sex", &CFilterSite::m_sex},
    {"Crime", &CFilterSite::m_crime},
    {"Drugs", &CFilterSite::m_drugs},
    {"Extreme", &CFilterSite::m_extreme},
    {"Hate Speech", &CFilterSite::m_hateSpeech},
    {"Sports", &CFilterSite::m_sports},
};

struct GroupBox {
    const char* title;
    int first, count;  // its switches
};
// In the order of the Group enum, since the constructor uses the same number for both. The ranges
// cover switches 0 to 5, 6 to 8 and 9 to 14, which makes 15 with no gap or overlap.
const GroupBox kGroupBoxes[] = {
    {"&Diversions", 0, 6}, {"Ac&tive Content", 6, 3}, {"&Meta Description Filtering", 9, 6}};

// Off, on, and grey for "as the rule for all sites".
Qt::CheckState StateOf(int32_t value) {
    // Tested first, so that the "as default" value is not taken for a plain on or off.
    if (value == CFilterSite::kAsDefault) return Qt::PartiallyChecked;
    return value ? Qt::Checked : Qt::Unchecked;
}

// The reverse of StateOf, except that a non-zero value other than kAsDefault always comes back as
// 1.
int32_t ValueOf(Qt::CheckState state) {
    if (state == Qt::PartiallyChecked) return CFilterSite::kAsDefault;
    return state == Qt::Checked ? 1 : 0;
}

// The label goes under the field's own parent, so the field must have one already. The buddy makes
// the label's mnemonic move the focus to the field.
QLabel* Label(const char* text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

}  // namespace

CFilterSiteDlg::CFilterSiteDlg(CServerConnection& connection, const CFilterSite& site, bool isNew,
                               Sending sending, QWidget* parent)
    : CRecordDialog(
          connection, site, isNew,
          {CFG_ADD_FILTER_SITE, CFG_MODIFY_FILTER_SITE, {CFG_FILTER_SITE_CHANGED}, {CFG_FILTER_SITE_DELETED}},
          "Filter from Site", help_id::kFilterSite, parent),
      m_connection(connection),
      m_sending(sending),
      m_selections(site),
      m_name(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_useGlobal(new QCheckBox("&Use the users and groups of the rule for all sites", this)),
      m_favorites(
          new CFavoritesButton([this](const CFavorite& favorite) { ImportFavorite(favorite); }, this)) {
    setWindowIcon(artwork::TreeIcon(kFilterIcon));
    auto* form = new QFormLayout;
    form->addRow(Label("&Name:", m_name), m_name);
    form->addRow(Label("&Description:", m_description), m_description);
    Body()->addLayout(form);
    Body()->addWidget(m_favorites, 0, Qt::AlignLeft);
    auto* groups = new QHBoxLayout;
    // One pass per group builds the box, its switches and its button, and stacks them in a column
    // of their own.
    for (int group = 0; group < kGroups; ++group) {
        const GroupBox& shown = kGroupBoxes[group];
        auto* box = new QGroupBox(shown.title, this);
        auto* column = new QVBoxLayout(box);
        for (int index = shown.first; index < shown.first + shown.count; ++index) {
            auto* check = new QCheckBox(kSwitchFields[index].text, box);
            // Without the third state the user could not return a switch to "as the rule for all
            // sites".
            check->setTristate(true);
            check->setCheckState(StateOf(site.*kSwitchFields[index].value));
            column->addWidget(check);
            m_switches[static_cast<size_t>(index)] = check;
        }
        column->addStretch();
        // Below its box rather than in it: a reader names what a box holds by the box's title.
        auto* applyTo = new QPushButton("Apply To...", this);
        applyTo->setIcon(artwork::TreeIcon(kApplyToIcon));
        // The three buttons share one text, so each gets a distinct spoken name: "Ac&tive Content"
        // gives "Apply Active Content To".
        applyTo->setAccessibleName(QString("Apply %1 To").arg(QString(shown.title).remove('&')));
        m_applyTo[static_cast<size_t>(group)] = applyTo;
        // The group number is captured by value, as the loop variable is gone by the time of a
        // click.
        connect(applyTo, &QPushButton::clicked, this,
                [this, group] { EditApplyTo(static_cast<Group>(group)); });
        auto* stack = new QVBoxLayout;
        stack->addWidget(box, 1);
        stack->addWidget(applyTo, 0, Qt::AlignLeft);
        groups->addLayout(stack);
    }
    Body()->addLayout(groups);
    Body()->addWidget(m_useGlobal);
    // The flag is read from the diversions selection alone; the next call then spreads it to the
    // other selections.
    m_useGlobal->setChecked(site.m_diversionUsers.m_useDefaultSelection != 0);
    // Called by hand because setChecked does not emit clicked.
    ApplyUseGlobal();
    connect(m_useGlobal, &QCheckBox::clicked, this, &CFilterSiteDlg::ApplyUseGlobal);

    m_name->setText(QString::fromStdString(trevallo::NormaliseSiteName(site.m_site)));
    m_description->setText(QString::fromStdString(site.m_description));
    // An empty name is refused with kNoAddress; no value means the check has passed.
    AddCheck(m_name, [this]() -> std::optional<CRefusal> {
        if (m_name->text().isEmpty()) return CRefusal{kNoAddress};
        return std::nullopt;
    });
}

// Works on whichever site is passed in, so the same mapping serves the edited copy and the record
// being stored. The default branch is the meta description group.
CUsersAndGroups& CFilterSiteDlg::Selection(CFilterSite& site, Group group) const {
    switch (group) {
        case kDiversions:
            return site.m_diversionUsers;
        case kActiveContent:
            return site.m_activeContentUsers;
        default:
            return site.m_metaDescriptionUsers;
    }
}

// Writes the box's state into all four selections, including the further users that have no
// button, and greys the Apply To buttons while the global selection is in use.
void CFilterSiteDlg::ApplyUseGlobal() {
    int32_t useGlobal = m_useGlobal->isChecked() ? 1 : 0;
    for (CUsersAndGroups* selection : {&m_selections.m_diversionUsers, &m_selections.m_activeContentUsers,
                                       &m_selections.m_metaDescriptionUsers, &m_selections.m_furtherUsers})
        selection->m_useDefaultSelection = useGlobal;
    for (QPushButton* button : m_applyTo)
        button->setEnabled(!useGlobal);
}

void CFilterSiteDlg::EditApplyTo(Group group) {
    // The sheet works on a copy, so cancelling it leaves m_selections untouched.
    CUsersAndGroups copy(Selection(m_selections, group));
    CUsersAndGroupsDlg sheet(copy, m_connection, kApplyToIcon, "Apply Filter To", "Filter", this);
    if (sheet.exec() == QDialog::Accepted) Selection(m_selections, group).CopyFrom(copy);
}

// Replaces whatever was typed in both fields, with the address brought to the same form as a typed
// one.
void CFilterSiteDlg::ImportFavorite(const CFavorite& favorite) {
    m_name->setText(QString::fromStdString(trevallo::NormaliseSiteName(favorite.url.toStdString())));
    m_description->setText(favorite.name);
}

void CFilterSiteDlg::accept() {
    // Normalised before the base class takes over, so that what follows reads the final form of
    // the name from the field.
    m_name->setText(QString::fromStdString(trevallo::NormaliseSiteName(m_name->text().toStdString())));
    CRecordDialog::accept();
}

// Expects a CFilterSite, as the cast is unchecked. The name is taken from the field as it stands,
// which relies on accept having normalised it.
void CFilterSiteDlg::Store(CDVObject& record) {
    auto& site = static_cast<CFilterSite&>(record);
    site.m_site = m_name->text().toStdString();
    site.m_description = m_description->text().toStdString();
    for (size_t index = 0; index < m_switches.size(); ++index)
        site.*kSwitchFields[index].value = ValueOf(m_switches[index]->checkState());
    for (Group group : {kDiversions, kActiveContent, kMetaDescription})
        Selection(site, group).CopyFrom(Selection(m_selections, group));
    // No Group value stands for this selection, so the loop above does not reach it.
    site.m_furtherUsers.CopyFrom(m_selections.m_furtherUsers);
}

// With kByCaller the fields go into the dialog's own record for the caller to fetch.
// QDialog::accept then closes the dialog directly, without going through this class's accept
// again.
void CFilterSiteDlg::Commit() {
    if (m_sending == Sending::kOnOk) {
        CRecordDialog::Commit();
        return;
    }
    Store(Edit().Record());
    QDialog::accept();
}
