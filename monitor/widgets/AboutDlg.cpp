/*
 * Builds the About dialog and sees that only one is open at a time. The app object holds the
 * pointer to the open dialog: the constructor registers it, the finished handler clears it, and
 * OpenAboutDialog consults it before making another. The dialog keeps a reference to the app,
 * which must therefore outlive it.
 */
#include "monitor/widgets/AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>
#include <utility>

#include "monitor/core/MonitorApp.h"
#include "monitor/widgets/ConnectionArtwork.h"
#include "monitor/widgets/TrayArtwork.h"
#include "ui/DibStatic.h"
#include "ui/LinkArea.h"

void OpenAboutDialog(CMonitorApp& app, QWidget* parent) {
    if (auto* open = qobject_cast<QWidget*>(app.AboutDialog())) {
        // Raising changes the stacking order and activating asks for keyboard focus, so an
        // existing dialog needs both.
        open->raise();
        open->activateWindow();
        return;
    }
    auto* about = new CAboutDlg(app, parent);
    // open() returns at once, so the dialog has to live on the heap and outlast this function; the
    // attribute makes it delete itself when closed.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
    about->raise();
    about->activateWindow();
}

CAboutDlg::CAboutDlg(CMonitorApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
    setWindowTitle(tr("About Vantorix"));
    const QUrl site(QString::fromLatin1(kMakerSite)), sales(QString::fromLatin1(kSalesPage));

    auto* emblem = new CDIBStatic(this);
    // The emblem is painted on a ground of kPictureKey and passed on with the same key; the two
    // must stay the same colour.
    emblem->LoadBitmap(connectionartwork::ProgramEmblem(), true, connectionartwork::kPictureKey);
    emblem->setAccessibleName(tr("Vantorix"));
    CLinkArea::Attach(emblem, sales);
    auto* banner = new CDIBStatic(this);
    banner->LoadBitmap(connectionartwork::MakerBanner(), true, connectionartwork::kPictureKey);
    banner->setAccessibleName(tr("Quobrel Software web site"));
    CLinkArea::Attach(banner, site);

    auto* name = new QLabel(tr("Vantorix"), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    m_version = new QLabel(tr("Version %1").arg(QString::fromStdString(CMonitorApp::GetVersionText())), this);
    auto* maker = new QLabel(tr("Quobrel Software\nConnection-sharing software for small networks"), this);
    // The label shows the address itself, so changing kMakerSite changes both the text and the
    // target.
    auto* siteLink = new QLabel(site.toString(), this);
    auto* salesLink = new QLabel(tr("Buy more licences"), this);
    for (auto [label, url] : {std::pair{siteLink, site}, std::pair{salesLink, sales}}) {
        CLinkArea::StyleAsLink(label);
        CLinkArea::Attach(label, url);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* grid = new QGridLayout(this);
    // The emblem spans the three rows that hold the name, version and sales link beside it.
    grid->addWidget(emblem, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(name, 0, 1);
    grid->addWidget(m_version, 1, 1);
    grid->addWidget(salesLink, 2, 1);
    grid->addWidget(banner, 3, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(maker, 4, 0, 1, 2);
    grid->addWidget(siteLink, 5, 0, 1, 2);
    grid->addWidget(buttons, 6, 0, 1, 2);

    setWindowIcon(trayartwork::TrayIcon(m_app.IconId()));
    // Passing this as the context ends the connection with the dialog, so the lambda cannot run on
    // a destroyed one.
    connect(&m_app, &CMonitorApp::trayChanged, this,
            [this] { setWindowIcon(trayartwork::TrayIcon(m_app.IconId())); });
    m_app.SetAboutDialog(this);
    connect(this, &QDialog::finished, this, [this] {
        // The check keeps a closing dialog from clearing the registration of another one that has
        // taken its place.
        if (m_app.AboutDialog() == this) m_app.SetAboutDialog(nullptr);
    });
}
