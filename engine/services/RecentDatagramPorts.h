// Ports of outgoing datagram sockets that closed lately, held out of new ones for a while. An
// answer that comes late for an ended session goes to its port: were the port already another
// session's, that session would pass the answer on to its own sender.
#pragma once

#include <cstddef>
#include <cstdint>

class CRecentDatagramPorts {
  public:
    // Late answers come within seconds (a resolver has asked again by then).
    static constexpr uint32_t kHoldMs = 5000;
    // At most this many held at once, so that a flood of sessions never holds out the whole range.
    static constexpr size_t kMaxHeld = 1024;

    // Notes the port of a socket that is closing.
    static void Hold(uint16_t port);
    static bool IsHeld(uint16_t port);
    // A non-blocking IPv4 datagram socket bound to a port of the system's choice that is not held,
    // and that port; -1 with errno set when none could be had.
    static int OpenUnheld(uint16_t& port);
};
