// The addresses that flood a datagram listener, filtered in the system: while an address loses
// datagrams beyond its share of the listener's batches, the system passes only one in
// kPassOneIn of its datagrams to the socket (a socket filter, which runs before a datagram takes
// room in the socket's buffer). Otherwise a flood fills the buffer whenever the listener's thread
// waits for a CPU, and the system drops every client's datagrams alike.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

class CDatagramFloodFilter {
  public:
    static constexpr unsigned kMostAddresses = 8;
    static constexpr uint32_t kPassOneIn = 8;  // a power of two
    // An address stays filtered until it lost none beyond its share this long.
    static constexpr uint64_t kQuietMs = 5000;

    // The address lost a datagram beyond its share of a batch; `now` in milliseconds.
    void NoteOverShare(in_addr address, uint64_t now);
    // Puts the filter for the addresses over their share lately on the socket, or takes it off.
    void Apply(int handle, uint64_t now);
    size_t FilteredCount() const { return m_filtered.size(); }

  private:
    struct Flooder {
        in_addr_t address;
        uint64_t last;
    };
    std::vector<Flooder> m_flooders;
    std::vector<in_addr_t> m_filtered;  // on the socket now, in order
};
