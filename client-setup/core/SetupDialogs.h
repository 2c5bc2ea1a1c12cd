// The dialogs the set-up's steps open besides questions: a folder chooser, the address picker and the
// copy with its progress. The widgets implement them; tests answer them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client-setup/core/CopyJob.h"

struct CPickedAddress {
    std::string address;  // "0.0.0.0" for any address
    bool any = false;
    bool bind = false;
};

class CSetupDialogs {
  public:
    virtual ~CSetupDialogs() = default;
    // The chosen folder; nullopt when cancelled.
    virtual std::optional<std::string> BrowseForFolder(const std::string& prompt,
                                                       const std::string& start) = 0;
    // "Pick IP Address"; nullopt when cancelled.
    virtual std::optional<CPickedAddress> PickAddress(const std::vector<std::string>& addresses,
                                                      const std::string& preselected, bool bind) = 0;
    // Copies with the progress shown until the copy ends or is cancelled.
    virtual CCopyOutcome Copy(const CCopyPlan& plan) = 0;
};
