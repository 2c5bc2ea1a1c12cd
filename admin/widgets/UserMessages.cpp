/*
 * Turns a message number into fixed text and shows it in a warning box; ShowMessage takes its text
 * from MessageText, so a new message needs only a new case there.
 */
#include "admin/widgets/UserMessages.h"
#include "admin/core/TrevalloStrings.h"

#include <QMessageBox>
#include <QWidget>

namespace users {

QString MessageText(int number) {
    switch (number) {
        case 307:
            return "The User ID cannot be empty.\nPlease enter a User ID.";
        case 308:
            return "The password and the confirm passwords\ndo not match.  Please enter your password\nand "
                   "confirmation password.";
        case 309:
            return "The User ID  you have entered is already\nin use.\n\nPlease enter a different User ID.";
        case 313:
            return "The number you have entered is invalid.\n\nPlease enter a valid number.";
        case 317:
            return "You have not entered an IP address.\n\nPlease enter a valid IP address.";
        case 237:
            return trevallo::kInvalidAddress;
        case 310:
            return "The Group Name you have specified is already\nin use.\n\nPlease enter a different Group "
                   "Name.";
        case 201:
            return trevallo::kNameBlank;
        case 318:
            return "Please select at least one day of the week.";
        default:
            // ShowMessage does not test for this, so an unlisted number still opens a box, with no
            // text in it.
            return {};
    }
}

void ShowMessage(QWidget* parent, int number, const QString& title) {
    // window() climbs to the top-level widget, so a page inside a sheet gives the sheet's title.
    // With neither title nor parent, the caption stays empty.
    QString caption = title.isEmpty() && parent ? parent->window()->windowTitle() : title;
    QMessageBox box(QMessageBox::Warning, caption, MessageText(number), QMessageBox::Ok, parent);
    // Blocks until the box is closed, so a caller can set the focus afterwards.
    box.exec();
}

}  // namespace users
