/*
 * Follows one dial of a CLocalDialer, showing its state text, its last error and an icon that a
 * timer moves on. The dialer's progress and dialEnded signals drive the window, and Begin must
 * follow construction to show it and start the icon. Every way of closing ends in done, which cuts
 * the dialer off. A cancel during a dial takes two steps: reject asks the dialer to stop, and the
 * window closes once the dialer reports the end.
 */
#include "monitor/widgets/DialerStatusDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <iterator>
#include <numbers>

#include "monitor/core/LocalDialer.h"
#include "monitor/core/TrayIconChooser.h"
#include "monitor/widgets/TrayArtwork.h"
#include "platform/link/DialStateText.h"
#include "platform/link/RasDialer.h"

namespace {

// The pictures the big icon steps through, out and back.
constexpr int32_t kCycle[] = {100, 101, 102, 103, 111, 112, 113, 114, 115, 116,
                              117, 116, 115, 114, 113, 112, 111, 103, 102, 101};
constexpr int32_t kWayOut[] = {100, 101, 102, 103, 111, 112, 113, 114, 115, 116, 117};
constexpr int kIconSize = 32;

// A globe with a call travelling over it: the picture's place on the way out says where.
QPixmap DialPicture(int32_t iconId) {
    // An id missing from kWayOut would leave place at 0, the starting point.
    size_t place = 0;
    for (size_t i = 0; i < std::size(kWayOut); ++i)
        if (kWayOut[i] == iconId) place = i;
    QPixmap picture = trayartwork::TrayIcon(CTrayIconChooser::kNotConnectedIcon).pixmap(kIconSize, kIconSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The angle runs from pi to two pi, and y grows downwards in a painter, so the dot travels
    // from the left edge over the top to the right. Id 112 has place 5 of 10, which gives 1.5 pi
    // and puts the dot at the top centre, about (16, 4.5).
    double angle = std::numbers::pi * (1.0 + double(place) / double(std::size(kWayOut) - 1));
    double radius = kIconSize * 0.36;
    QPointF at(kIconSize / 2.0 + radius * std::cos(angle), kIconSize / 2.0 + radius * std::sin(angle));
    painter.setPen(QPen(QColor(0x20, 0x30, 0x40), 1));
    painter.setBrush(QColor(0xff, 0xd0, 0x00));
    painter.drawEllipse(at, 4.5, 4.5);
    return picture;
}

}  // namespace

CDialerStatusDlg::CDialerStatusDlg(CLocalDialer& dialer, QWidget* parent)
    : QDialog(parent),
      m_dialer(dialer),
      m_icon(new QLabel(this)),
      m_status(new QLabel(this)),
      m_error(new QLabel(this)) {
    setWindowTitle(tr("Dialer Status"));
    setWindowIcon(trayartwork::TrayIcon(CTrayIconChooser::kConnectedIcon));
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_status->setMinimumWidth(260);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialerStatusDlg::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_status, 0, 1);
    layout->addWidget(m_error, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    m_icon->setPixmap(DialPicture(IconId()));
    connect(&m_timer, &QTimer::timeout, this, &CDialerStatusDlg::Step);
    connect(&m_dialer, &CLocalDialer::progress, this, &CDialerStatusDlg::OnProgress);
    connect(&m_dialer, &CLocalDialer::dialEnded, this, &CDialerStatusDlg::OnDialEnded);
}

int32_t CDialerStatusDlg::IconId() const {
    return kCycle[m_frame];
}

void CDialerStatusDlg::Begin(bool callPlaced) {
    open();
    raise();
    activateWindow();
    if (!callPlaced) {
        // The base version is called because there is no dial to abandon; the window was opened
        // first, so the caller still gets the usual finished signal.
        QDialog::reject();
        return;
    }
    m_timer.start(kStepMs);
}

void CDialerStatusDlg::Step() {
    // The cycle has 20 pictures, so frame 19 is followed by frame 0.
    m_frame = (m_frame + 1) % std::size(kCycle);
    m_icon->setPixmap(DialPicture(IconId()));
}

void CDialerStatusDlg::OnProgress(int32_t state, int32_t error, const QString& errorText) {
    m_status->setText(QString::fromStdString(DialStateText(state)));
    // Once a cancel is under way the cancelling notice holds this label, and a late error must not
    // overwrite it.
    if (error != 0 && !errorText.isEmpty() && !m_cancelling) m_error->setText(errorText);
    if (state & CRasDialer::kConnected) accept();
}

// A link that progress has already reported as up does not arrive here as well, because accept ran
// done and that dropped the connection.
void CDialerStatusDlg::OnDialEnded(bool up) {
    if (up) {
        accept();
        return;
    }
    if (m_cancelling) {
        QDialog::reject();
        return;
    }
    // The error stays on view; Cancel closes.
    m_timer.stop();
}

void CDialerStatusDlg::reject() {
    if (m_cancelling) return;
    if (!m_dialer.IsDialing()) {
        QDialog::reject();
        return;
    }
    // Set before CancelDial, so that an end reported from within that call is already taken as a
    // cancel and closes the window.
    m_cancelling = true;
    m_error->setText(tr(kCancelling));
    m_cancel->setEnabled(false);
    m_dialer.CancelDial();
}

// Both accept and reject come through here. Dropping the dialer's signals keeps a later dial or a
// late report from acting on a closed window.
void CDialerStatusDlg::done(int result) {
    m_timer.stop();
    disconnect(&m_dialer, nullptr, this, nullptr);
    QDialog::done(result);
}
