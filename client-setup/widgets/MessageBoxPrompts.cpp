/*
 * Turns a prompt into a modal message box and its button back into an answer.
 */
#include "client-setup/widgets/MessageBoxPrompts.h"

#include <QMessageBox>

#include "client-setup/core/SetupStrings.h"

CSetupPrompts::Answer CMessageBoxPrompts::Ask(const std::string& text, Buttons buttons) {
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Warning;
    if (buttons == kYesNo) shown = QMessageBox::Yes | QMessageBox::No;
    if (buttons == kYesNoCancel) shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (buttons != kOkOnly) icon = QMessageBox::Question;
    QMessageBox box(icon, setup_text::kBoxCaption, QString::fromStdString(text), shown, m_parent);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return kYes;
        case QMessageBox::No:
            return kNo;
        case QMessageBox::Cancel:
            return kCancel;
        default:
            // OK arrives here too, as does any result without a case above. The answer is always
            // one the caller offered: OK for a plain message, No for a yes-or-no question,
            // otherwise Cancel.
            return buttons == kOkOnly ? kOk : buttons == kYesNo ? kNo : kCancel;
    }
}
