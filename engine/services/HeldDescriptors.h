// Descriptors a session opens beside its two sockets (a BIND listener, a UDP relay, an FTP data
// connection), counted by the descriptor reserve while the owner holds them.
#pragma once

#include <cstddef>

class CHeldDescriptors {
  public:
    CHeldDescriptors() = default;
    ~CHeldDescriptors() { Give(); }
    CHeldDescriptors(const CHeldDescriptors&) = delete;
    CHeldDescriptors& operator=(const CHeldDescriptors&) = delete;

    // One more; false (WSAEMFILE set) while only the reserve is left.
    bool TakeOne();
    void Give();
    bool HeldAny() const { return m_count > 0; }

  private:
    size_t m_count = 0;
};
