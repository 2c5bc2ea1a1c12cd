// Identities counted up from one for the life of the process; 0 means none, so a count that wraps
// skips it.
#pragma once

#include <atomic>
#include <cstdint>

class CIdCounter {
  public:
    uint32_t Next() {
        uint32_t id;
        do {
            id = ++m_last;
        } while (id == 0);
        return id;
    }

  private:
    std::atomic<uint32_t> m_last{0};
};
