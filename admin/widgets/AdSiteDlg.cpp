/*
 * Moves one ad site between its record and the fields of a dialog. The constructor fills the
 * fields from the site, and NormaliseName splits a URL in the name box into host and path whenever
 * the name arrives or its editing ends. Store writes the fields back to a record. Commit then
 * either leaves the sending to CRecordDialog or stores into the edited record and closes, as
 * m_sending says.
 */
#include "admin/widgets/AdSiteDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "admin/core/AdImport.h"
#include "admin/core/HelpIds.h"
#include "admin/core/ServerConnection.h"
#include "admin/widgets/AdSiteStrings.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FavoritesButton.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigCodes.h"

namespace {

constexpr int32_t kAdSiteIcon = 285;

// The label takes the field's parent, so the field must already have one. The buddy makes the "&"
// letter in the text move the focus to the field.
QLabel* Label(const char* text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

}  // namespace

QLabel* NewLinkLabel(const QString& text, const QString& target, QWidget* parent) {
    // Text and target are both escaped, so a "&" or a quote in an address cannot break the markup.
    // The two-argument arg() fills both places in one pass, which keeps a "%2" inside the target
    // from being replaced.
    auto* label = new QLabel(QString("<a href=\"%1\" style=\"color:#0000ff\">%2</a>")
                                 .arg(target.toHtmlEscaped(), text.toHtmlEscaped()),
                             parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setCursor(Qt::PointingHandCursor);
    // Set to the plain text because the label's own text is markup.
    label->setAccessibleName(text);
    return label;
}

CAdSiteDlg::CAdSiteDlg(CServerConnection& connection, const CAdSite& site, bool isNew, Sending sending,
                       QWidget* parent)
    : CRecordDialog(connection, site, isNew,
                    {CFG_ADD_AD_SITE, CFG_MODIFY_AD_SITE, {CFG_AD_SITE_CHANGED}, {CFG_AD_SITE_DELETED}},
                    "Advertisement URLs", help_id::kAdSite, parent),
      m_sending(sending),
      m_name(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_strings(new CAdSiteStrings("&URLs Containing these are Advertisements", this)),
      m_subHttp(new QCheckBox("&Sub HTTP", this)),
      m_skipGlobals(new QCheckBox("Skip &Globals", this)),
      m_favorites(
          new CFavoritesButton([this](const CFavorite& favorite) { ImportFavorite(favorite); }, this)),
      m_report(NewLinkLabel(QString(kReportAddress).mid(7), kReportAddress, this)) {
    setWindowIcon(artwork::TreeIcon(kAdSiteIcon));
    auto* form = new QFormLayout;
    form->addRow(Label("Domain &Name or IP Address:", m_name), m_name);
    form->addRow(Label("&Description:", m_description), m_description);
    Body()->addLayout(form);
    Body()->addWidget(m_favorites, 0, Qt::AlignLeft);
    Body()->addWidget(m_strings);
    Body()->addWidget(m_subHttp);
    Body()->addWidget(m_skipGlobals);
    auto* report = new QHBoxLayout;
    report->addWidget(new QLabel("Send URLs containing unfiltered ads to", this));
    report->addWidget(m_report);
    report->addStretch();
    Body()->addLayout(report);

    m_name->setText(QString::fromStdString(site.m_site));
    m_description->setText(QString::fromStdString(site.m_description));
    m_subHttp->setChecked(site.m_redirectsAreAds != 0);
    m_skipGlobals->setChecked(site.m_exclusive != 0);
    m_strings->SetStrings(site.m_fragments);
    // The record's name may itself be a URL, so it is split before the user sees it. This needs
    // m_strings, whose entry field receives the path.
    NormaliseName();
    connect(m_name, &QLineEdit::editingFinished, this, &CAdSiteDlg::NormaliseName);

    // Splits once more before testing, so that the blank test sees the host that would be stored.
    // A name of blanks only is refused too.
    AddCheck(m_name, [this]() -> std::optional<CRefusal> {
        NormaliseName();
        if (m_name->text().trimmed().isEmpty()) return CRefusal{kNoName};
        return std::nullopt;
    });
}

void CAdSiteDlg::NormaliseName() {
    adimport::TypedAdSite typed = adimport::SplitAdSiteName(m_name->text().toStdString());
    // Nothing to split and nothing changed: the box is left untouched, which spares the user's
    // cursor position.
    if (typed.path.empty() && typed.name == m_name->text().toStdString()) return;
    m_name->setText(QString::fromStdString(typed.name));
    // For a URL with a path, the path replaces whatever the entry field held. It is not part of
    // the site yet: Store reads the list only, so the path counts once Add has moved it there.
    if (!typed.path.empty()) m_strings->Entry()->setText(QString::fromStdString(typed.path));
}

// Replaces name and description but keeps the strings and switches. Setting text by program does
// not emit editingFinished, hence the explicit call to NormaliseName.
void CAdSiteDlg::ImportFavorite(const CFavorite& favorite) {
    m_name->setText(favorite.url);
    m_description->setText(favorite.name);
    NormaliseName();
}

void CAdSiteDlg::Store(CDVObject& record) {
    auto& site = static_cast<CAdSite&>(record);
    site.m_site = m_name->text().toStdString();
    site.m_description = m_description->text().toStdString();
    // The switches are written as 1 or 0, while the constructor shows any nonzero value as
    // checked.
    site.m_redirectsAreAds = m_subHttp->isChecked() ? 1 : 0;
    site.m_exclusive = m_skipGlobals->isChecked() ? 1 : 0;
    site.m_fragments = m_strings->Strings();
}

void CAdSiteDlg::Commit() {
    if (m_sending == Sending::kOnOk) {
        CRecordDialog::Commit();
        return;
    }
    // Bypasses CRecordDialog::Commit, and with it the sending. The caller finds the stored fields
    // in Edit().Record() after the dialog was accepted.
    Store(Edit().Record());
    QDialog::accept();
}
