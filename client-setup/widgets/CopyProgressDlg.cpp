/*
 * Starts a copy job, shows its progress and returns its outcome. Run starts the clock and the job
 * and then blocks in the dialog's event loop; the job's signals update the bars, texts and
 * caption, and its finished signal closes the dialog. Cancelling only passes the request on to the
 * job, so a cancelled copy ends by the same signal as a complete one.
 */
#include "client-setup/widgets/CopyProgressDlg.h"

#include <QEvent>
#include <QVBoxLayout>

#include "client-setup/core/ProgressText.h"
#include "client-setup/core/SetupStrings.h"
#include "platform/Format.h"

namespace {

// Scales to the bar's range in floating point, so that a large position times 32767 can't
// overflow: 512 of 1024 gives 16383. A size of 0 gives 0 instead of a division by zero.
int BarPosition(quint64 position, quint64 size) {
    return size == 0 ? 0
                     : static_cast<int>(static_cast<double>(position) * CCopyProgressDlg::kBarRange / size);
}

QProgressBar* MakeBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, CCopyProgressDlg::kBarRange);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

CCopyProgressDlg::CCopyProgressDlg(CCopyJob& job, QWidget* parent)
    : QDialog(parent),
      m_job(job),
      m_fileBar(MakeBar(this)),
      m_overallBar(MakeBar(this)),
      m_fileText(new QLabel(this)),
      m_overallText(new QLabel(this)),
      m_estimate(new QLabel(this)),
      m_cancel(new QPushButton("Cancel", this)) {
    setWindowTitle("Copying File");
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_fileText);
    layout->addWidget(m_overallBar);
    layout->addWidget(m_overallText);
    layout->addWidget(m_estimate);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &CCopyProgressDlg::reject);
    connect(&m_job, &CCopyJob::fileStarted, this, &CCopyProgressDlg::OnFileStarted);
    connect(&m_job, &CCopyJob::progressed, this, &CCopyProgressDlg::OnProgressed);
    connect(&m_job, &CCopyJob::finished, this, &QDialog::accept);
}

CCopyOutcome CCopyProgressDlg::Run() {
    m_started.start();
    // Sets a total before the first signal arrives; fileStarted later replaces it with the one the
    // job reports.
    m_total = m_job.Plan().Total();
    m_job.Start();
    exec();
    return m_job.Wait();
}

// Reached by the Cancel button, the Escape key and closing the window alike. QDialog::reject is
// left out on purpose, as it would end exec at once.
void CCopyProgressDlg::reject() {
    // The dialog stays until the worker has stopped and deleted what it was writing.
    m_job.Cancel();
    m_cancel->setEnabled(false);
}

void CCopyProgressDlg::OnFileStarted(const QString& name, quint64 size, quint64 total) {
    // Keeps the part after the last slash: "disk/a.zip" becomes "a.zip".
    m_name = name.section('/', -1);
    m_size = size;
    m_total = total;
    RefreshCaption();
}

void CCopyProgressDlg::OnProgressed(quint64 filePosition, quint64 overallPosition) {
    m_overall = overallPosition;
    m_fileBar->setValue(BarPosition(filePosition, m_size));
    m_fileText->setText(QString::fromStdString(progress_text::BytesOf(filePosition, m_size)));
    m_overallBar->setValue(BarPosition(overallPosition, m_total));
    m_overallText->setText(QString::fromStdString(progress_text::BytesOf(overallPosition, m_total)));
    // The estimate works in whole seconds. The subtraction is unsigned, so a position beyond the
    // total would wrap to a huge remainder; it counts as 0 left instead.
    auto estimate = progress_text::Estimate(m_started.elapsed() / 1000, overallPosition,
                                            m_total > overallPosition ? m_total - overallPosition : 0);
    // Without an estimate the previous text stays.
    if (estimate) m_estimate->setText(QString::fromStdString(*estimate));
    RefreshCaption();
}

void CCopyProgressDlg::RefreshCaption() {
    // Minimised, the caption is all the user sees, so it carries the overall percentage; otherwise
    // the bars show that and the name is enough.
    if (isMinimized()) {
        double percent =
            m_total == 0 ? 0 : 100.0 * static_cast<double>(m_overall) / static_cast<double>(m_total);
        setWindowTitle(
            QString::fromStdString(Format(setup_text::kMinimisedCaption, Format("%.2f", percent).c_str(), '%',
                                          m_name.toStdString().c_str())));
    } else {
        setWindowTitle(QString::fromStdString(Format(setup_text::kCopying, m_name.toStdString().c_str())));
    }
}

void CCopyProgressDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Switches the caption as soon as the window is minimised or restored, without waiting for the
    // next progress signal.
    if (event->type() == QEvent::WindowStateChange) RefreshCaption();
}
