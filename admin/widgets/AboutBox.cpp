/*
 * Lays out the dialog as a grid and turns four of its child widgets into links. The constructor
 * creates the widgets first, then hands both pictures and both address labels to AddLink, which
 * records a target for each and makes the dialog their event filter. From then on a click reaches
 * eventFilter, which finds the target by the widget's address and opens it.
 */
#include "admin/widgets/AboutBox.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/Artwork.h"
#include "ui/DialogHelp.h"
#include "ui/DibStatic.h"

namespace {
const QUrl kProductPage("https://www.quobrel.example/brackenfold/");
const QUrl kMakerPage("https://www.quobrel.example/");
}  // namespace

CAboutBox::CAboutBox(const std::string& engineVersion, QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Brackenfold");
    setWindowIcon(artwork::ProgramIcon());

    // Both pictures are loaded with the key colour that AboutPicture fills their background with;
    // another key would not match that background.
    auto* emblem = new CDIBStatic(this);
    emblem->LoadBitmap(artwork::AboutPicture(228), true, artwork::kPictureKey);
    auto* badge = new CDIBStatic(this);
    badge->LoadBitmap(artwork::AboutPicture(163), true, artwork::kPictureKey);

    auto* name = new QLabel("Brackenfold Trevallo", this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* version =
        new QLabel(QString("Version %1").arg(QString::fromStdString(trevallo::ProgramVersion())), this);
    m_engineVersion = new QLabel(
        engineVersion.empty() ? QString(trevallo::kNotConnected)
                              : QString("Engine Version: %1").arg(QString::fromStdString(engineVersion)),
        this);

    auto* productLink = new QLabel(kProductPage.toString(), this);
    auto* makerLink = new QLabel(kMakerPage.toString(), this);
    for (QLabel* link : {productLink, makerLink}) {
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(palette);
    }

    auto* grid = new QGridLayout(this);
    // The emblem spans the four text rows, 0 to 3, so its height does not stretch the first of
    // them alone.
    grid->addWidget(emblem, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(name, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(m_engineVersion, 2, 1);
    grid->addWidget(productLink, 3, 1);
    grid->addWidget(badge, 4, 0);
    grid->addWidget(makerLink, 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    grid->addWidget(buttons, 5, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    AddLink(productLink, kProductPage);
    AddLink(emblem, kProductPage);
    AddLink(makerLink, kMakerPage);
    AddLink(badge, kMakerPage);
    AddDialogHelp(*this, help_id::kAboutBox);
}

// The map holds the bare widget address, which stays valid because the widgets are children of the
// dialog. Adding the same widget again replaces its target.
void CAboutBox::AddLink(QWidget* widget, const QUrl& url) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(this);
    m_links[widget] = url;
}

bool CAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The cast is valid only because the type was tested first. Other buttons and other events go
    // on to QDialog.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto found = m_links.find(watched);
        if (found != m_links.end()) {
            QDesktopServices::openUrl(found->second);
            // Returning true ends the press here, so the picture or label itself does not see it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
