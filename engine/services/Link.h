// The Internet link as the services see it: whether it is up, dialling on demand, and keeping an
// idle dialled link from hanging up while traffic flows.
#pragma once

#include <functional>
#include <string>

// What a connection out hears when it asks for the Internet link.
enum class LinkAnswer { up, refused, pending };

class ILink {
  public:
    virtual ~ILink() = default;

    virtual bool IsConnected() const = 0;
    // The same, with the Internet side's address for listeners that must be reached from there.
    virtual bool IsConnected(std::string& internetAddress) const = 0;
    // Asks for the link without waiting: pending means `done` runs later on the asking thread's
    // loop (never inside this call).
    virtual LinkAnswer RequestConnection(std::function<void(bool up)> done) = 0;
    virtual void TouchDialer() = 0;
};
