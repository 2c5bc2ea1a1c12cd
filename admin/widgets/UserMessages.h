// The messages of the user sheet and its dialogs, by number, in a box titled like the window that
// refuses the input.
#pragma once

#include <QString>

class QWidget;

namespace users {

// 307, 308, 309, 310, 313, 317, 237, 318 or 201; empty for any other number.
QString MessageText(int number);
// `title`: the parent window's caption when empty.
void ShowMessage(QWidget* parent, int number, const QString& title = {});

}  // namespace users
