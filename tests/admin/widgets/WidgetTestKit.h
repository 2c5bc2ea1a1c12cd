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
#include "tests/ui/ModalDriver.h"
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

using qttest::ModalDriver;

}  // namespace widgettest
