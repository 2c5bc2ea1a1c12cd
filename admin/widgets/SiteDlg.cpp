/*
 * Edits one site record in one of four kinds, which decide the caption, the icon, the address
 * label and whether matching switches and the Apply To button appear. The constructor copies the
 * record into the controls and registers the checks; Store writes the controls back. The address
 * is filled from the name where possible and reduced to a host unless it is text to match. Commit
 * either leaves the sending to the base class or only stores into the edited record and closes.
 */
#include "admin/widgets/SiteDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/core/HelpIds.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/SiteNames.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FavoritesButton.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/Site.h"

namespace {

constexpr const char* kNoName = trevallo::kNameBlank;
constexpr const char* kNoAddress = "The address cannot be blank.\nPlease enter an address.";  // 203
constexpr const char* kMayNotBan = "You cannot ban this site.";                               // 252
constexpr int32_t kApplyToIcon = 5028;

struct KindTexts {
    int32_t iconId;
    const char* caption;
    const char* addressLabel;
    const char* matchSwitch;  // null: no switches
};

// Indexed by the number of the kind, so the rows must stay in the order of the Kind enumerators.
const KindTexts kKindTexts[] = {
    {276, "Banned Site", "&Address or ban URL containing:", "&Ban site containing string below"},
    {279, "Approved Site", "&Address or Exception URL:", "&Exception URL (enter URL below)"},
    {281, "Don't Cache Site", "&Address or IP Address:", nullptr},
    {5023, "Dont Prefetch Site", "&Address or IP Address:", nullptr},
};

const KindTexts& TextsOf(CSiteDlg::Kind kind) {
    return kKindTexts[static_cast<int>(kind)];
}

// The label gets the field's parent, and as its buddy the field takes the focus on the label's
// mnemonic.
QLabel* Label(const char* text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

}  // namespace

CSiteDlg::Kind CSiteDlg::KindOf(const CSite& site) {
    // The first flag set wins, so a site both approved and not cached opens as approved. With none
    // of the three set it is a banned site.
    if (site.m_approved) return Kind::kApproved;
    if (site.m_notCached) return Kind::kDontCache;
    if (site.m_notPrefetched) return Kind::kDontPrefetch;
    return Kind::kBanned;
}

QString CSiteDlg::Caption(Kind kind) {
    return TextsOf(kind).caption;
}

// m_appliesTo starts as a copy of the site's users and groups, so changes made through Apply To
// reach the record only in Store.
CSiteDlg::CSiteDlg(CServerConnection& connection, const CSite& site, bool isNew, Sending sending,
                   QWidget* parent)
    : CRecordDialog(connection, site, isNew,
                    {CFG_ADD_SITE, CFG_MODIFY_SITE, {CFG_SITE_CHANGED}, {CFG_SITE_DELETED}},
                    Caption(KindOf(site)), help_id::kSiteEntry, parent),
      m_connection(connection),
      m_kind(KindOf(site)),
      m_sending(sending),
      m_appliesTo(site.m_appliesTo),
      m_name(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_address(new QLineEdit(this)),
      m_applyTo(new QPushButton("Apply &To...", this)),
      m_favorites(
          new CFavoritesButton([this](const CFavorite& favorite) { ImportFavorite(favorite); }, this)) {
    const KindTexts& texts = TextsOf(m_kind);
    setWindowIcon(artwork::TreeIcon(texts.iconId));
    m_applyTo->setIcon(artwork::TreeIcon(kApplyToIcon));
    auto* form = new QFormLayout;
    form->addRow(Label("&Name:", m_name), m_name);
    form->addRow(Label("&Description:", m_description), m_description);
    form->addRow(Label(texts.addressLabel, m_address), m_address);
    Body()->addLayout(form);
    Body()->addWidget(m_favorites, 0, Qt::AlignLeft);
    // Kinds without a switch text get neither check box, which is why TypedAddress and Store test
    // m_match before using it.
    if (texts.matchSwitch) {
        m_match = new QCheckBox(texts.matchSwitch, this);
        m_ignoreCase = new QCheckBox("I&gnore Case", this);
        Body()->addWidget(m_match);
        Body()->addWidget(m_ignoreCase);
        // The one switch stands for a different field in each kind; Store makes the same choice
        // when writing back.
        m_match->setChecked((m_kind == Kind::kBanned ? site.m_banByString : site.m_approveByUrl) != 0);
        m_ignoreCase->setChecked(site.m_ignoreCase != 0);
        auto applyCaseRule = [this] { m_ignoreCase->setEnabled(m_match->isChecked()); };
        // Run once by hand, since setChecked does not emit clicked. Case matters only while text
        // is being matched.
        applyCaseRule();
        connect(m_match, &QCheckBox::clicked, this, applyCaseRule);
    }
    Body()->addWidget(m_applyTo, 0, Qt::AlignLeft);
    // Sites that are not cached or not prefetched are so for everyone.
    bool forSome = m_kind == Kind::kBanned || m_kind == Kind::kApproved;
    m_applyTo->setEnabled(forSome);
    m_applyTo->setVisible(forSome);
    connect(m_applyTo, &QPushButton::clicked, this, &CSiteDlg::EditApplyTo);
    // Room for a whole URL.
    m_address->setMinimumWidth(260);

    m_name->setText(QString::fromStdString(site.m_name));
    m_description->setText(QString::fromStdString(site.m_description));
    m_address->setText(QString::fromStdString(site.m_address));
    // Leaving the name field may already supply the address, before OK is pressed.
    connect(m_name, &QLineEdit::editingFinished, this, &CSiteDlg::FillAddressFromName);

    AddCheck(m_name, [this]() -> std::optional<CRefusal> {
        if (m_name->text().isEmpty()) return CRefusal{kNoName};
        return std::nullopt;
    });
    AddCheck(m_address, [this]() -> std::optional<CRefusal> {
        if (m_address->text().isEmpty()) return CRefusal{kNoAddress};
        // Only banning and not prefetching are refused for such a host; approving it or not
        // caching it is allowed.
        bool bans = m_kind == Kind::kBanned || m_kind == Kind::kDontPrefetch;
        if (bans && trevallo::NamesMakerInformationHost(m_address->text().toStdString()))
            return CRefusal{kMayNotBan};
        return std::nullopt;
    });
}

void CSiteDlg::FillAddressFromName() {
    const QString name = m_name->text();
    // The search starts at index 1, so a leading dot does not count: "a.b" is taken as an address,
    // while ".ab" and "a b.c" are not. An address already typed is never replaced.
    if (!m_address->text().isEmpty() || name.indexOf('.', 1) < 0 || name.contains(' ')) return;
    m_address->setText(name);
    // TypedAddress reads the field itself, so the name has to be put there first and the result
    // written over it.
    m_address->setText(TypedAddress());
}

// A URL or text to match stays whole; otherwise the address is the host alone.
QString CSiteDlg::TypedAddress() const {
    const QString typed = m_address->text();
    // Reducing text to a host would change what is matched.
    if (m_match && m_match->isChecked()) return typed;
    return QString::fromStdString(trevallo::NormaliseSiteName(typed.toStdString()));
}

void CSiteDlg::EditApplyTo() {
    // The sheet edits its selection in place, so it gets a copy, and cancelling leaves m_appliesTo
    // as it was.
    CUsersAndGroups copy(m_appliesTo);
    CUsersAndGroupsDlg sheet(copy, m_connection, kApplyToIcon, "Apply Filter To", "Filter", this);
    if (sheet.exec() == QDialog::Accepted) m_appliesTo.CopyFrom(copy);
}

void CSiteDlg::ImportFavorite(const CFavorite& favorite) {
    m_name->setText(favorite.name);
    // Unlike the filling from the name, this replaces an address already there.
    m_address->setText(favorite.url);
    m_address->setText(TypedAddress());
}

void CSiteDlg::accept() {
    // Done before the base class takes over, so that an empty address that the name can supply is
    // filled in first.
    FillAddressFromName();
    CRecordDialog::accept();
}

void CSiteDlg::Store(CDVObject& record) {
    auto& site = static_cast<CSite&>(record);
    site.m_name = m_name->text().toStdString();
    site.m_description = m_description->text().toStdString();
    // The address is reduced again here, as the user may have typed it directly and the field
    // still holds the raw text.
    site.m_address = TypedAddress().toStdString();
    // The conditional yields the field itself, so the assignment goes to m_banByString or
    // m_approveByUrl. For kinds without switches these fields and m_ignoreCase keep their values.
    if (m_match) {
        (m_kind == Kind::kBanned ? site.m_banByString : site.m_approveByUrl) = m_match->isChecked() ? 1 : 0;
        site.m_ignoreCase = m_ignoreCase->isChecked() ? 1 : 0;
    }
    site.m_appliesTo.CopyFrom(m_appliesTo);
}

void CSiteDlg::Commit() {
    if (m_sending == Sending::kOnOk) {
        CRecordDialog::Commit();
        return;
    }
    // Nothing is sent on this path: the record held by the edit takes the values, and the caller
    // finds them there.
    Store(Edit().Record());
    // Named as QDialog's, because a plain accept() would enter this class's override again instead
    // of just closing.
    QDialog::accept();
}
