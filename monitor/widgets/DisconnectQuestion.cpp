/*
 * Asks the application whether a disconnect needs confirming, and either sends it at once or
 * leaves it to the answer of a box that deletes itself.
 */
#include "monitor/widgets/DisconnectQuestion.h"

#include <QMessageBox>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorStrings.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

QMessageBox* DisconnectOrAsk(CMonitorApp& app, QWidget* parent) {
    if (!app.DisconnectNeedsQuestion()) {
        app.Disconnect();
        return nullptr;
    }
    monitorstrings::Register();
    // The limit is kept in milliseconds and shown in whole seconds.
    QString text = QString::fromStdString(Format(LoadString(monitorstrings::kTrafficQuestion).c_str(),
                                                 static_cast<int>(CMonitorApp::kQuietTrafficMs / 1000)));
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Vantorix"), text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only Yes disconnects; Escape counts as No, the box's one rejecting button.
    QObject::connect(box, &QMessageBox::finished, &app, [&app](int result) {
        if (result == QMessageBox::Yes) app.Disconnect();
    });
    box->open();
    return box;
}
