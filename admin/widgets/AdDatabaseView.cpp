/*
 * Edits the global ad strings and imports ad lists, keeping both in step with the engine. The
 * constructor asks for the engine's list and leaves editing and import disabled until OnUpdate
 * delivers it and sets m_complete. After that an edit in the strings widget goes to SendGlobals,
 * which sends the widget's whole content. An import takes its path from the picker, is read by
 * ReadImportFile and planned by adimport::PlanImport, then goes out as global strings, sites and
 * date, in that order.
 */
#include "admin/widgets/AdDatabaseView.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>
#include <optional>

#include "admin/core/AdImport.h"
#include "admin/core/FilteringItems.h"
#include "admin/core/HelpIds.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/AdSiteDlg.h"
#include "admin/widgets/AdSiteStrings.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "platform/Format.h"
#include "shared/records/AdSite.h"
#include "shared/records/AdSitesImage.h"
#include "shared/records/ConfigCodes.h"

namespace {

constexpr const char* kImportFolderValue = "AdImportDir";
constexpr const char* kDefaultFileName = "Brackenfold.AdSites";
constexpr const char* kCannotRead = "The ad list \"%1\" could not be read.\n\nNothing was imported.";

// What the formats have in common after reading. The date is set only for the AdSites format; the
// two text formats leave it empty, and Import then leaves the database's date alone.
struct ImportedFile {
    std::vector<adimport::Section> sections;
    std::optional<int64_t> date;
};

// Gives nullopt only when reading fails. A readable file with nothing in it still gives a result,
// so Import does not report it as an error.
std::optional<ImportedFile> ReadImportFile(const QString& path) {
    const std::string name = path.toStdString();
    if (adimport::FormatOf(name) == adimport::Format::kAdSites) {
        CAdSitesImage image;
        if (!image.ReadFile(name)) return std::nullopt;
        return ImportedFile{adimport::SectionsOf(image), image.date.GetTime()};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll has no way to report a failure and returns what it got so far, so the error state is
    // tested before a partial list can be imported.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // A plain list has no sites, so its strings are wrapped in a single section named "*".
    if (adimport::FormatOf(name) == adimport::Format::kPlainList)
        return ImportedFile{{{"*", adimport::ReadPlainList(text)}}, std::nullopt};
    return ImportedFile{adimport::ReadSectionList(text), std::nullopt};
}

QString FileFilters() {
    return QString(
               "Brackenfold Ad Database  (Brackenfold.AdSites);;Text File (*.txt);;"
               "Dalvanto Ad Database  (Dalvanto.AdSites);;Ad Filter List Files (%1)")
        .arg(adimport::kSectionListFileName);
}

QString PickFile(QWidget* parent, const QString& defaultPath) {
    return QFileDialog::getOpenFileName(parent, "Import", defaultPath, FileFilters());
}

QLabel* Text(const char* text, QWidget* parent) {
    return new QLabel(text, parent);
}

}  // namespace

CAdDatabaseView::CAdDatabaseView(const ViewContext& context)
    : CDVTrevalloView(context),
      m_strings(new CAdSiteStrings("These strings are recognized as advertisements on all sites.", this)),
      m_import(new QPushButton("&Import...", this)),
      m_setDate(new QPushButton("&Set Date", this)),
      m_picker(PickFile) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_strings, 1);
    auto* report = new QHBoxLayout;
    report->addWidget(Text("Send URLs containing unfiltered ads to", this));
    // mid(7) drops the seven characters of "mailto:" from the shown text; the link's target keeps
    // them.
    report->addWidget(
        NewLinkLabel(QString(CAdSiteDlg::kReportAddress).mid(7), CAdSiteDlg::kReportAddress, this));
    report->addWidget(Text("and we'll add the URL to the list.", this));
    report->addStretch();
    layout->addLayout(report);
    auto* download = new QHBoxLayout;
    download->addWidget(Text("Download the latest Ad Database by visiting:", this));
    download->addWidget(NewLinkLabel(kDownloadPage, kDownloadPage, this));
    download->addStretch();
    layout->addLayout(download);
    layout->addWidget(Text("After downloading, choose Import to add it to your Ad Database.", this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_import);
    buttons->addWidget(m_setDate);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_setDate->setVisible(Master());
    m_setDate->setEnabled(Master());
    connect(m_strings, &CAdSiteStrings::edited, this, [this] { SendGlobals(); });
    connect(m_import, &QPushButton::clicked, this, [this] { ChooseAndImport(); });
    connect(m_setDate, &QPushButton::clicked, this, [this] { SetDateNow(); });
    // Nothing may be sent before the engine's list is here: a whole list sent replaces it.
    m_strings->setEnabled(false);
    m_import->setEnabled(false);
    // The requests go out last, when the widgets and their connections are in place. The header's
    // answer is what enables the list and Import.
    if (Item()) Item()->Refresh();
    if (Connection()) Connection()->SendCode(CFG_GET_AD_DATABASE_HEADER);
}

int32_t CAdDatabaseView::HelpId() const {
    return help_id::kAdDatabase;
}

void CAdDatabaseView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    // Later headers (another administrator's) leave an open view alone.
    if (hint != HINT_AD_DATABASE_HEADER || m_complete || !data.record) return;
    // A notice that names another connection is ignored, while one that names none is accepted.
    if (data.connection && data.connection != Connection()) return;
    // The cast relies on the hint: a header notice carries a CAdSite whose fragments are the
    // global strings. SetStrings does not emit edited, so filling the list does not send it
    // straight back.
    m_strings->SetStrings(static_cast<const CAdSite&>(*data.record).m_fragments);
    m_complete = true;
    m_strings->setEnabled(true);
    m_import->setEnabled(true);
}

// Builds a fresh header from the widget on each call, with only the fragments filled in. The
// m_complete test keeps a still empty list from replacing the engine's.
void CAdDatabaseView::SendGlobals() const {
    if (!Connection() || !m_complete) return;
    CAdSite header;
    header.m_fragments = m_strings->Strings();
    Connection()->SendObject(header, CFG_SET_AD_DATABASE_HEADER);
}

void CAdDatabaseView::SetDateNow() {
    if (!Connection()) return;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The connection's own date changes only after the text was sent. When sending fails, the
    // method ends here and the date dialog does not appear.
    if (!Connection()->SendText(Format("%d %lld", CFG_SET_AD_DATABASE_DATE, static_cast<long long>(now))))
        return;
    Connection()->SetAdDatabaseDate(now);
    CNewAdDateDlg(now, this).exec();
}

void CAdDatabaseView::ChooseAndImport() {
    QString folder = QString::fromStdString(trevallo::GetImportFolder(kImportFolderValue));
    // The slash is added only when missing, so "/home/lists" and "/home/lists/" both lead to
    // "/home/lists/Brackenfold.AdSites" as the suggested file.
    if (!folder.endsWith('/')) folder += '/';
    const QString path = m_picker(this, folder + kDefaultFileName);
    if (path.isEmpty()) return;
    // Stored before the import runs, so the choice is remembered even when the file turns out to
    // be unreadable.
    trevallo::SetImportFolder(kImportFolderValue, path.toStdString());
    Import(path);
}

// Also returns false, without a message, when there is no connection or the engine's list has not
// arrived. True means that the file was read and planned; it does not confirm each send.
bool CAdDatabaseView::Import(const QString& path) {
    if (!Connection() || !m_complete) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<ImportedFile> file = ReadImportFile(path);
    QApplication::restoreOverrideCursor();
    if (!file) {
        QMessageBox::warning(this, "Import", QString(kCannotRead).arg(QFileInfo(path).fileName()));
        return false;
    }
    std::vector<std::string> globals = m_strings->Strings();
    // PlanImport adds to globals at the end, so the old length marks where the new strings start.
    // With 40 strings before and 43 after, Append gets those at 40 to 42.
    const size_t kept = globals.size();
    auto* database = dynamic_cast<CDVAdDatabase*>(Item());
    // Static, so that the reference below has a lasting empty list to bind to when the item is no
    // ad database or has no ad sites.
    static const std::vector<std::shared_ptr<CDVObject>> kNoSites;
    const auto& sites = database && database->AdSites() ? database->AdSites()->Records() : kNoSites;
    adimport::ImportPlan plan = adimport::PlanImport(globals, file->sections, sites);
    if (plan.globalsChanged) {
        // The widget must be filled first, because SendGlobals reads the strings back from it.
        // Append does not emit edited, so the list has to be sent explicitly.
        m_strings->Append({globals.begin() + static_cast<std::ptrdiff_t>(kept), globals.end()});
        SendGlobals();
    }
    // The engine's notices bring the sites into their list.
    for (const adimport::SiteUpdate& update : plan.sites)
        Connection()->SendObject(update.site, update.code);
    // Only a newer date is taken over. A file dated 1000 imported into a database dated 2000 still
    // adds its strings and sites, but the date stays 2000. As in SetDateNow, the local date
    // follows only a successful send.
    if (file->date && *file->date > Connection()->AdDatabaseDate() &&
        Connection()->SendText(
            Format("%d %lld", CFG_SET_AD_DATABASE_DATE, static_cast<long long>(*file->date))))
        Connection()->SetAdDatabaseDate(*file->date);
    return true;
}
