// Ports of outgoing datagram sockets that closed lately, held out of new ones, for every service,
// until no answer for their last session can come any more: were such a port already another
// session's, that session would pass a late answer on to its own sender. When every port of the
// system's local range is held or in use, or one client's ended sessions hold its share of them,
// no new socket opens (for that client).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CRecentDatagramPorts {
  public:
    // Answers come within seconds of their question (DNS servers give up on a name after 10 s); a
    // session never closes before its last datagram left.
    static constexpr uint32_t kHoldMs = 10000;
    // One client address's held ports take at most this part of the range: a flood of new senders
    // from one client refuses its own, not everyone's.
    static constexpr uint32_t kShareDivisor = 4;

    // Notes the port of a socket of `client` (its address) that is about to close.
    static void Hold(uint16_t port, const std::string& client);
    // A non-blocking IPv4 datagram socket bound to a port of the system's local range that is
    // neither held nor reserved nor in use, and that port; -1 with errno set when none could be
    // had (EADDRNOTAVAIL: every port is held or in use, or `client` holds its share).
    static int OpenUnheld(uint16_t& port, const std::string& client);
    // True while `client` holds its share, and for a while after OpenUnheld found no port, until a
    // held one comes free: new senders are refused meanwhile without trying.
    static bool IsExhausted(const std::string& client);
    // Whether a failure for want of ports is news worth one log line (again only after the held
    // ports have drained to half), with how many are held.
    static bool ReportExhausted(size_t& held);
};
