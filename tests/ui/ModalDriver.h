// Answers the modal windows a test makes the program open, one step each, in order.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace qttest {

// Answers each application-modal window the program opens with the next step, in order. A message box that no
// step expects is recorded and closed, so a test fails on its text rather than hanging.
class ModalDriver {
  public:
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    void Then(Step step) { m_steps.push_back(std::move(step)); }
    bool Done() const { return m_next == m_steps.size(); }
    // The texts of the message boxes seen so far.
    const std::vector<std::string>& BoxTexts() const { return m_boxTexts; }

    // A step that closes a message box.
    static void CloseBox(QWidget* modal) {
        if (auto* box = dynamic_cast<QMessageBox*>(modal)) box->done(QMessageBox::Ok);
    }

  private:
    void Poll() {
        // Windows that hold the whole program up; a box shown with open() leaves it running.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_handled || modal->windowModality() != Qt::ApplicationModal) return;
        m_handled = modal;
        if (auto* box = dynamic_cast<QMessageBox*>(modal)) m_boxTexts.push_back(box->text().toStdString());
        if (m_next < m_steps.size()) {
            m_steps[m_next++](modal);
        } else if (auto* dialog = dynamic_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    }

    QTimer m_timer;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    // Cleared when the window goes, so a new box at the same address is answered too.
    QPointer<QWidget> m_handled;
    std::vector<std::string> m_boxTexts;
};

}  // namespace qttest
