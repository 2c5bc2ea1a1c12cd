/*
 * Runs each dialog to its end on the current parent and returns the result as plain data, with
 * nullopt where the user cancelled a choice.
 */
#include "client-setup/widgets/WidgetDialogs.h"

#include <QFileDialog>

#include "client-setup/widgets/CopyProgressDlg.h"
#include "client-setup/widgets/PickIPDlg.h"

std::optional<std::string> CWidgetDialogs::BrowseForFolder(const std::string& prompt,
                                                           const std::string& start) {
    QString folder = QFileDialog::getExistingDirectory(
        m_parent, QString::fromStdString(prompt), QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    // Qt returns an empty string when the chooser is cancelled.
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

std::optional<CPickedAddress> CWidgetDialogs::PickAddress(const std::vector<std::string>& addresses,
                                                          const std::string& preselected, bool bind) {
    CPickIPDlg dialog(addresses, preselected, bind, m_parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

CCopyOutcome CWidgetDialogs::Copy(const CCopyPlan& plan) {
    // Declared before the dialog, which keeps a reference to it: locals are destroyed in reverse
    // order, so the job outlives the dialog.
    CCopyJob job(plan);
    CCopyProgressDlg dialog(job, m_parent);
    return dialog.Run();
}
