// "Copying File": the file's and the whole run's bars, their byte counts and the time left, for a
// copy running on its worker; Cancel asks the worker to stop and the dialog closes when it has.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "client-setup/core/CopyJob.h"

class CCopyProgressDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kBarRange = 32767;

    explicit CCopyProgressDlg(CCopyJob& job, QWidget* parent = nullptr);
    // Starts the job and shows the dialog until the job ends; its outcome.
    CCopyOutcome Run();

    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* FileText() const { return m_fileText; }
    QLabel* OverallText() const { return m_overallText; }
    QLabel* EstimateText() const { return m_estimate; }

  protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

  private:
    void OnFileStarted(const QString& name, quint64 size, quint64 total);
    void OnProgressed(quint64 filePosition, quint64 overallPosition);
    void RefreshCaption();

    CCopyJob& m_job;
    QProgressBar* m_fileBar;
    QProgressBar* m_overallBar;
    QLabel* m_fileText;
    QLabel* m_overallText;
    QLabel* m_estimate;
    QPushButton* m_cancel;
    QString m_name;
    quint64 m_size = 0, m_total = 0, m_overall = 0;
    QElapsedTimer m_started;
};
