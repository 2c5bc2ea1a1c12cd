// The icon of an engine's message box: the icon bits of its style word.
#pragma once

#include <QMessageBox>
#include <cstdint>

QMessageBox::Icon MessageBoxIconOf(uint32_t style);
