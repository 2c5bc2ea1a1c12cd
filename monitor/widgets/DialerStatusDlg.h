// "Dialer Status": the progress of a dial of this computer's own, its words and a turning globe,
// until the link is up (closed as accepted) or the user cancels. A failed dial leaves its error on
// view until then. Shown without a nested event loop.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>

class CLocalDialer;
class QLabel;
class QPushButton;

class CDialerStatusDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kStepMs = 100;
    static constexpr const char* kCancelling = "Canceling dial up connection.  Please wait...";

    CDialerStatusDlg(CLocalDialer& dialer, QWidget* parent = nullptr);

    // Shows the window for a dial just asked for; one that placed no call closes it as cancelled
    // at once, for nothing would ever end it.
    void Begin(bool callPlaced);
    // Cancel, Escape and the window's close: a dial under way is abandoned first.
    void reject() override;
    void done(int result) override;

    QLabel* StatusText() const { return m_status; }
    QLabel* ErrorText() const { return m_error; }
    QPushButton* CancelButton() const { return m_cancel; }
    int32_t IconId() const;

  private:
    void OnProgress(int32_t state, int32_t error, const QString& errorText);
    void OnDialEnded(bool up);
    void Step();

    CLocalDialer& m_dialer;
    QLabel* m_icon;
    QLabel* m_status;
    QLabel* m_error;
    QPushButton* m_cancel;
    QTimer m_timer;
    size_t m_frame = 1;  // the cycle starts at its second picture
    bool m_cancelling = false;
};
