// The switches of the program's command line: the whole line, lower-cased and trimmed, is compared
// with each switch, so a line holding two switches matches none.
#pragma once

#include <string>

struct CTrevalloSwitches {
    bool ipMasks = false;    // start on the IP Ranges node
    bool master = false;     // from the command line; else "Settings"/"Master"
    bool localHost = false;  // the local server becomes the newest list entry

    static CTrevalloSwitches Parse(const std::string& commandLine);
    // "-ipmasks" also stores the node to restore, IP Ranges (37, 0), and arms the note on the
    // private ranges.
    void Apply() const;
    // The master switch: the command line's, else the stored one.
    bool Master() const;
};
