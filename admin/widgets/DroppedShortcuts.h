// What a drop of Internet shortcuts gives the lists that take sites: for dropped ".url" files the
// shortcut's name and its "URL" value; for dropped text that is a web address, the text twice.
#pragma once

#include <Qt>

#include <string>
#include <vector>

class QMimeData;

struct DroppedShortcuts {
    std::vector<std::string> names;
    std::vector<std::string> urls;
    // Dropped files count as usable even when none was a shortcut.
    bool usable = false;
};

DroppedShortcuts ReadDroppedShortcuts(const QMimeData& data);

// The effect of a drop over a taker by the keys held: none with Ctrl and Shift, move with Alt, else
// copy.
Qt::DropAction DropActionFor(Qt::KeyboardModifiers keys);
