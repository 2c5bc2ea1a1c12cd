/*
 * Edits the HTTP service's content filter for all sites: a set of switches, and for each of three
 * kinds of filter the users and groups it applies to. One table supplies both the bound fields and
 * the check boxes, and a second cuts it into boxes by position. The switches travel through the
 * form's binder, whereas the users and groups are copied into the record as soon as their own
 * dialog is accepted.
 */
#include "admin/widgets/ProxyWWWContent.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/widgets/Artwork.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/WWWProxy.h"
#include "ui/FormBinder.h"

using namespace proxy_pages;

namespace {

constexpr int32_t kApplyToIcon = 5028;

// A switch of the service's rule for all sites.
struct Switch {
    const char* name;
    const char* text;
    int32_t CFilterSite::*value;
};

// Order matters, as kGroups and kBoxed refer to these rows by number. Rows 0 to 5 are the
// diversions, 6 to 8 the active content, 9 to 14 the meta filtering, and rows 15 and 16 stand
// below the boxes. A row added inside a group shifts those after it, so both places need
// adjusting.
const Switch kSwitches[] = {
    {"ads", "A&dvertisements", &CFilterSite::m_advertisements},
    {"animations", "A&nimations", &CFilterSite::m_animations},
    {"refresh", "A&uto Refresh", &CFilterSite::m_autoRefresh},
    {"popups", "&Pop-up Windows", &CFilterSite::m_popupWindows},
    {"images", "&Background Images", &CFilterSite::m_backgroundImages},
    {"sound", "Background So&und", &CFilterSite::m_backgroundSound},
    {"java", "&Java Applets", &CFilterSite::m_javaApplets},
    {"javaScript", "Java Scr&ipt", &CFilterSite::m_javaScript},
    {"vbScript", "&VB Script", &CFilterSite::m_vbScript},
    {"sex", "&Sex", &CFilterSite::m_sex},
    {"drugs", "&Drugs", &CFilterSite::m_drugs},
    {"hate", "&Hate Speech", &CFilterSite::m_hateSpeech},
    {"crime", "&Crime", &CFilterSite::m_crime},
    {"extreme", "E&xtreme", &CFilterSite::m_extreme},
    {"sports", "Sp&orts", &CFilterSite::m_sports},
    {"ban", "Automatically add to banned sites", &CFilterSite::m_automaticBan},
    {"bypass", "Allow s&ystem administrator to bypass site blocking", &CFilterSite::m_furtherFlag},
};

struct Group {
    const char* title;
    const char* applyTo;  // the name of its button
    size_t first, count;
};
// Each group starts where the one before ends: 0 + 6 = 6, then 6 + 3 = 9, and 9 + 6 = 15 is where
// kBoxed takes over. The entries must also stand in the order of Filters, since Build casts the
// group index to that type.
const Group kGroups[] = {{"Diversions", "Apply Diversions To", 0, 6},
                         {"Active Content", "Apply Active Content To", 6, 3},
                         {"&Meta Description and Title Filtering", "Apply Meta Filtering To", 9, 6}};

std::vector<RecordField> Fields() {
    std::vector<RecordField> fields;
    for (const Switch& entry : kSwitches) {
        // Copied out so that the lambdas capture the member pointer by value and each field keeps
        // its own switch.
        int32_t CFilterSite::*value = entry.value;
        fields.push_back(
            {{entry.name, true},
             [value](const CDVObject& record) {
                 return std::to_string(static_cast<const CWWWProxy&>(record).m_filterSites.m_default.*value);
             },
             [value](CDVObject& record, const std::string& text) {
                 // atoi gives 0 for text that does not begin with a number, so such text turns the
                 // switch off.
                 static_cast<CWWWProxy&>(record).m_filterSites.m_default.*value = std::atoi(text.c_str());
             }});
    }
    return fields;
}

}  // namespace

CProxyWWWContent::CProxyWWWContent(const ServicePage& planned, CWWWProxy& proxy,
                                   const CServerConnection& connection, QWidget* parent)
    : CProxyFormPage(planned, proxy, Fields(), parent), m_connection(connection) {}

void CProxyWWWContent::Build() {
    auto* boxes = new QHBoxLayout;
    for (size_t group = 0; group < kFilterKinds; ++group) {
        const Group& shown = kGroups[group];
        auto* box = new QGroupBox(shown.title, this);
        auto* column = new QVBoxLayout(box);
        for (size_t index = shown.first; index < shown.first + shown.count; ++index) {
            auto* check = new QCheckBox(kSwitches[index].text, box);
            Binder().BindCheck(kSwitches[index].name, check);
            column->addWidget(check);
        }
        column->addStretch();
        // The icon alone says little: the button also says what it does, as in the site rule's dialog.
        auto* applyTo = new QPushButton(artwork::TreeIcon(kApplyToIcon), "Apply To...", box);
        applyTo->setAccessibleName(shown.applyTo);
        applyTo->setToolTip(shown.applyTo);
        column->addWidget(applyTo, 0, Qt::AlignLeft);
        m_applyTo[group] = applyTo;
        auto filters = static_cast<Filters>(group);
        connect(applyTo, &QPushButton::clicked, this, [this, filters] { EditSelection(filters); });
        boxes->addWidget(box);
    }
    Form()->addRow(boxes);
    constexpr size_t kBoxed = 15;
    for (size_t index = kBoxed; index < std::size(kSwitches); ++index) {
        auto* check = new QCheckBox(kSwitches[index].text, this);
        Binder().BindCheck(kSwitches[index].name, check);
        Form()->addRow(check);
    }
}

CUsersAndGroups& CProxyWWWContent::Selection(Filters filters) const {
    CFilterSite& rule = static_cast<CWWWProxy&>(Proxy()).m_filterSites.m_default;
    switch (filters) {
        case kDiversions:
            return rule.m_diversionUsers;
        case kActiveContent:
            return rule.m_activeContentUsers;
        default:
            return rule.m_metaDescriptionUsers;
    }
}

void CProxyWWWContent::EditSelection(Filters filters) {
    // The sheet edits a copy, so Cancel leaves the record's selection untouched. An accepted copy
    // is written back at once, not with the page's switches.
    CUsersAndGroups copy(Selection(filters));
    CUsersAndGroupsDlg sheet(copy, m_connection, kApplyToIcon, kApplyFilterTo, kFilter, this);
    if (sheet.exec() == QDialog::Accepted) Selection(filters).CopyFrom(copy);
}
