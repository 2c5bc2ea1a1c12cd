// The engine's dial-up link: phone-book entries, dialling and hanging up on a worker of its own, and
// what the link is doing now. Progress comes back through the notice callback (a connection state
// and an error), which the engine posts to its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/DodEntry.h"

class IDialerLink {
  public:
    // Connection states of the notices that the engine itself gives a meaning.
    static constexpr int32_t kConnectedBit = 0x2000;

    using Notice = std::function<void(int32_t state, int32_t error)>;

    virtual ~IDialerLink() = default;

    // Whether the system's dial-up library could be bound (the "RAS wrapper").
    virtual bool HasLibrary() const = 0;
    // The own connection, or any connection of the system, is up.
    virtual bool IsConnected() = 0;
    // A dial request is under way.
    virtual bool IsDialing() = 0;
    // While dialling, the entry being dialled; else the first connected entry; empty without a link.
    virtual std::string GetConnectionName() = 0;
    // The phone-book entry names in the system's order, and one entry's stored credentials.
    virtual std::vector<std::string> GetEntryNames() = 0;
    virtual bool GetEntryDialParams(const std::string& entry, CDodEntry& params) = 0;

    // The entry to dial with its credentials and the extra attempts after the first.
    virtual void SetEntry(const CDodEntry& entry, int32_t redials) = 0;
    virtual void SetIdleTime(int32_t seconds) = 0;
    virtual void SetHangUpOnExit(bool hangUp) = 0;
    // The text of the last error, and a text the engine puts there itself.
    virtual std::string GetErrorText() = 0;
    virtual void SetErrorText(const std::string& text) = 0;
    virtual void SetNotice(Notice notice) = 0;

    // Starts dialling the entry without waiting; progress arrives as notices.
    virtual void Dial() = 0;
    // Hangs up the own connection, or every connected one when the link holds none.
    virtual void HangUp() = 0;
    // Ends the worker (hanging up the own connection when so set).
    virtual void Stop() = 0;
};

// The link as it behaves without the system's dial-up library: no entries, never connected, a dial
// request dials nothing and a hang-up does nothing.
std::unique_ptr<IDialerLink> MakeMissingDialerLink();
