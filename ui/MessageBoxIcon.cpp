/*
 * Picks the icon from bits 4 to 7 of the style alone, so 0x34 gives Warning just as 0x30 does.
 */
#include "ui/MessageBoxIcon.h"

QMessageBox::Icon MessageBoxIconOf(uint32_t style) {
    switch (style & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}
