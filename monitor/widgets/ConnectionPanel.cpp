/*
 * Shows the connection's state, figures and buttons, and keeps them current. The model decides
 * what to show: the panel feeds it facts from the app, on a timer and with each engine message,
 * and copies its view into the widgets when something has changed. The timer runs only while the
 * panel is visible, but engine messages are handled even when it is hidden. User actions go to the
 * app, not to the model.
 */
#include "monitor/widgets/ConnectionPanel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorStrings.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/ConnectionArtwork.h"
#include "monitor/widgets/DisconnectQuestion.h"
#include "platform/StringTable.h"
#include "ui/DibStatic.h"
#include "ui/LinkArea.h"

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A figure the keyboard and a screen reader reach, named by its label.
QLineEdit* Figure(QFormLayout* form, const QString& label) {
    auto* field = new QLineEdit;
    // Read-only rather than disabled, so the figure can still be focused, selected and copied.
    field->setReadOnly(true);
    field->setFrame(false);
    field->setMinimumWidth(140);
    auto* name = new QLabel(label);
    // The buddy makes the label's marked letter a shortcut to the field: "Bytes &received:" moves
    // the focus there with Alt+R.
    name->setBuddy(field);
    form->addRow(name, field);
    return field;
}

}  // namespace

CConnectionPanel::CConnectionPanel(CMonitorApp& app, CConnectionModel::Window kind, QWidget* parent)
    : QWidget(parent), m_app(app), m_model(kind) {
    // Must come before the LoadString calls for the button texts below.
    monitorstrings::Register();
    m_picture = new QLabel;
    m_picture->setFixedSize(connectionartwork::kStateSize, connectionartwork::kStateSize);
    m_status = new QLabel;
    m_status->setWordWrap(true);
    m_secondLine = new QLabel;
    m_secondLine->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_status);
    texts->addWidget(m_secondLine);
    auto* top = new QHBoxLayout;
    top->addWidget(m_picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* figures = new QGroupBox(tr("Connection details"));
    auto* form = new QFormLayout(figures);
    m_received = Figure(form, tr("Bytes &received:"));
    m_sent = Figure(form, tr("Bytes s&ent:"));
    m_speed = Figure(form, tr("S&peed:"));
    m_duration = Figure(form, tr("D&uration:"));

    m_connect = new QPushButton(Text(LoadString(monitorstrings::kConnect)));
    m_disconnect = new QPushButton(Text(LoadString(monitorstrings::kDisconnect)));
    connect(m_connect, &QPushButton::clicked, &m_app, &CMonitorApp::Connect);
    connect(m_disconnect, &QPushButton::clicked, this, [this] {
        // While a question is held here, further clicks do nothing, so this button cannot stack up
        // a second one.
        if (!m_question) m_question = DisconnectOrAsk(m_app, window());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_connect);
    buttons->addWidget(m_disconnect);
    buttons->addStretch(1);

    // The satellite line, like the maker's line below, has a container of its own so that one
    // setVisible call hides all of it and the layout closes the gap.
    m_satellite = new QWidget;
    auto* satellite = new QHBoxLayout(m_satellite);
    satellite->setContentsMargins(0, 0, 0, 0);
    auto* dish = new QLabel;
    dish->setPixmap(connectionartwork::StatePicture(CConnectionModel::kConnectedIcon));
    satellite->addWidget(dish);
    satellite->addWidget(new QLabel(tr("Connection by DirecPC")), 1);

    m_ads = new QWidget;
    auto* ads = new QHBoxLayout(m_ads);
    ads->setContentsMargins(0, 0, 0, 0);
    m_maker = new CDIBStatic;
    m_maker->LoadBitmap(connectionartwork::MakerBanner(), false, 0);
    CLinkArea::Attach(m_maker, QUrl(QString::fromLatin1(kMakerSite)));
    m_maker->setAccessibleName(tr("Quobrel Software web site"));
    ads->addWidget(new QLabel(tr("A product of:")));
    ads->addWidget(m_maker);
    ads->addStretch(1);

    // The widgets above were made without a parent; joining this layout makes them the panel's
    // children, and so they are destroyed with it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(figures);
    layout->addLayout(buttons);
    layout->addWidget(m_satellite);
    layout->addWidget(m_ads);

    // Only connected here; showEvent starts the timer.
    connect(&m_timer, &QTimer::timeout, this, &CConnectionPanel::Tick);
    connect(&m_app, &CMonitorApp::engineMessage, this, &CConnectionPanel::OnEngineMessage);
    // The ShowAds setting is read once, at this point, so changing it does not affect a panel that
    // already exists.
    m_model.Start(ConnectionFactsOf(m_app), vantorix::ShowAds());
    // The result can be ignored because ShowView follows regardless: the widgets are still empty
    // and need a first filling. The viewChanged it emits comes before any owner can connect, so
    // owners must read the initial state themselves.
    m_model.Tick(ConnectionFactsOf(m_app));
    ShowView();
}

void CConnectionPanel::Refresh() {
    Tick();
}

void CConnectionPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first timeout comes a full interval after the start, so this tick brings figures that
    // aged while hidden up to date at once.
    Tick();
    m_timer.start(CMonitorApp::kTimerMs);
}

void CConnectionPanel::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

void CConnectionPanel::OnEngineMessage(const CDVMessage& message) {
    CConnectionModel::Effect effect = m_model.OnEngineMessage(message, ConnectionFactsOf(m_app));
    // The name is stored whether or not the view changed; the two parts of the effect are
    // independent.
    if (effect.connectionName) m_app.SetConnectionName(*effect.connectionName);
    if (effect.changed) ShowView();
}

void CConnectionPanel::Tick() {
    // Redrawing only on change matters to the user as well: setText on a line edit drops any
    // selection, so refilling the figures at every tick would make them hard to copy.
    if (m_model.Tick(ConnectionFactsOf(m_app))) ShowView();
}

void CConnectionPanel::ShowView() {
    const ConnectionView& view = m_model.View();
    m_picture->setPixmap(connectionartwork::StatePicture(view.iconId));
    m_status->setText(Text(view.statusText));
    m_secondLine->setText(Text(view.secondLine));
    // An empty second line is hidden so that it takes no room under the status.
    m_secondLine->setVisible(!view.secondLine.empty());
    m_received->setText(Text(view.bytesReceived));
    m_sent->setText(Text(view.bytesSent));
    m_speed->setText(Text(view.speed));
    m_duration->setText(Text(view.duration));
    m_connect->setVisible(view.connectVisible);
    m_connect->setEnabled(view.connectEnabled);
    m_disconnect->setVisible(view.disconnectVisible);
    m_disconnect->setEnabled(view.disconnectEnabled);
    m_satellite->setVisible(view.satelliteVisible);
    m_ads->setVisible(view.adsVisible);
    // Sent last, so listeners find every widget already updated.
    emit viewChanged();
}
