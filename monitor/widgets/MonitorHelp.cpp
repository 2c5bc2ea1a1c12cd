/*
 * Both routes to a topic end in ShowTopic, which does nothing when the program has no help seam.
 */
#include "monitor/widgets/MonitorHelp.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "monitor/core/VantorixProfile.h"
#include "platform/Format.h"
#include "ui/core/HelpSeam.h"

namespace {

void ShowTopic(int64_t helpId) {
    if (const CHelpSeam* seam = CHelpSeam::Program()) seam->ShowTopic(helpId);
}

}  // namespace

QString MonitorHelpFile() {
    return QCoreApplication::applicationFilePath() + QStringLiteral(".hlp");
}

void ShowMonitorHelp(QWidget* parent, int64_t helpId) {
    if (vantorix::GetInt("Setup", "DebugHelp", 0) == 0) {
        ShowTopic(helpId);
        return;
    }
    // The box shows the id narrowed to int for %d; the topic itself is asked for with the full
    // 64-bit id.
    std::string text = Format("Help file path:\t\"%s\"\nHelp message ID:\t%d",
                              MonitorHelpFile().toStdString().c_str(), static_cast<int>(helpId));
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Vantorix"),
                                QString::fromStdString(text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box sends finished however it is closed, so the topic follows a dismissal as well as OK.
    QObject::connect(box, &QMessageBox::finished, box, [helpId] { ShowTopic(helpId); });
    box->open();
}
