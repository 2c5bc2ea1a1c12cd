// What the window tests share: waiting on the event loop and answering the modal windows the
// program opens.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"

namespace widgettest {

// Runs the event loop until `done` holds or `ms` pass; whether it holds. The events waiting are
// handled before the time counts, however late this thread runs.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(10);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!done() && deadline.hasExpired()) return false;
    }
    return true;
}

// The first row of that text, at any depth; invalid when none has it.
inline QModelIndex FindRow(const QAbstractItemModel& model, const QString& text) {
    QModelIndexList found =
        model.match(model.index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.front();
}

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
    QWidget* m_handled = nullptr;
    std::vector<std::string> m_boxTexts;
};

}  // namespace widgettest
