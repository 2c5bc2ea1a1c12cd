#include "admin/core/ConfigOptions.h"

#include "shared/records/DottedAddress.h"

namespace config_options {

const std::vector<FormSetting>& Settings() {
    // The switches are not limited to 0 and 1: the tray icon's 2 goes back as 2.
    static const std::vector<FormSetting> settings = {
        {"AllowRemoteConfig"},     {"DisplaySplash"}, {"WarnOnExit"},         {kAcceptIP, false},
        {"AskPasswordAtShutDown"}, {"ForceIeProxy"},  {"ShowSystemTrayIcon"}, {"SpindrelMenuIntegration"},
    };
    return settings;
}

bool AcceptIpTaken(std::string_view text) {
    return IsDottedOrEmpty(text);
}

}  // namespace config_options
