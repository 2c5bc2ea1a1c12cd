// How the Internet link is dialled and hung up: the commands the machine's administrator set up,
// or a scripted fake in tests. One entry is dialled at a time by one caller thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

struct DialEntry {
    std::string name;
    std::string userId;
    std::string password;
    std::string domain;
    std::string callbackNumber;
};

enum class LinkState { down, up, unknown };

struct DialFailure {
    std::string text;
    int code = 0;  // the command's exit status, or 128 + the signal that ended it
};

class IDialBackEnd {
  public:
    virtual ~IDialBackEnd() = default;
    // False: nothing can dial here; the link is then taken as permanent.
    virtual bool CanDial() = 0;
    // One attempt; true when the link is up. `failure` gets the reason of a failure. Abandoned
    // (false) once `cancel` turns true.
    virtual bool Dial(const DialEntry& entry, const std::atomic<bool>& cancel, DialFailure& failure) = 0;
    virtual void HangUp(const DialEntry& entry) = 0;
    // Whether the entry's link is up; unknown when the back end cannot tell.
    virtual LinkState State(const DialEntry& entry) = 0;
    // The entries that can be dialled.
    virtual std::vector<std::string> ListEntries(const DialEntry& entry) = 0;
};
