/*
 * Reads the start switches and applies them. Parse fills the flags, Apply writes the view settings
 * for -ipmasks, and Master combines its flag with a stored setting.
 */
#include "admin/core/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "admin/core/IPRangeRules.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/TrevalloSettings.h"

CTrevalloSwitches CTrevalloSwitches::Parse(const std::string& commandLine) {
    std::string line = commandLine;
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A blank line gives npos here, which the test below catches before it reaches substr.
    size_t first = line.find_first_not_of(" \t\r\n");
    size_t last = line.find_last_not_of(" \t\r\n");
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    CTrevalloSwitches switches;
    // The whole trimmed line is compared, so " -IPMasks " counts while "-master -localhost" sets
    // no flag.
    switches.ipMasks = line == "-ipmasks";
    switches.master = line == "-master";
    switches.localHost = line == "-localhost";
    return switches;
}

void CTrevalloSwitches::Apply() const {
    if (!ipMasks) return;
    ip_ranges::CPrivateRangesNote::Arm();
    // Stored as the last selection, so IP Ranges takes the place of the item remembered before.
    CRegistrySection view = trevallo::Section("View");
    view.SetInt("LastSelected", item_type::kIPRanges);
    view.SetInt("LastSelectedSub", 0);
}

bool CTrevalloSwitches::Master() const {
    // The stored setting is read only when the switch is absent, and a missing one counts as 0.
    return master || trevallo::Section("Settings").GetInt("Master", 0) != 0;
}
