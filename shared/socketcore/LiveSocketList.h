// Process-wide lists of live engine sockets: each under its own lock, with the time of its last
// change. The engine-socket list runs from the least to the most recently active socket.
//
// Activity is a time stamp in the socket's entry, so that marking it (on every send and receive)
// takes no lock; the order by activity is made when the list is walked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "platform/Time.h"

class CDalvantoSocket;

class CLiveSocketList {
  public:
    struct Entry {
        explicit Entry(CDalvantoSocket* s, int64_t stamp) : socket(s), active(stamp) {}
        CDalvantoSocket* socket;
        std::atomic<int64_t> active;  // steady-clock nanoseconds of the last Touch
    };
    using List = std::list<Entry>;
    // Where a socket stands in a list; kept by the socket for a quick Touch and Remove.
    struct Position {
        List::iterator it;
        bool valid = false;
    };

    // Appends at the tail; with `position`, stores where.
    void Add(CDalvantoSocket* socket, Position* position = nullptr);
    // Only for a living socket: at its stored position, else the first entry of it from the head.
    void Remove(CDalvantoSocket* socket, Position* position = nullptr);
    // Marks a socket with a stored position as the most recently active. Called by the socket's own
    // thread, which alone removes it: no lock.
    void Touch(CDalvantoSocket* socket, Position& position);

    size_t GetCount() const;
    CTime GetLastChange() const;
    template <class Fn>
    void ForEach(Fn&& fn) const {
        std::lock_guard lock(m_mutex);
        for (CDalvantoSocket* socket : OrderedLocked())
            fn(socket);
    }

  private:
    void Changed();
    // The sockets from the least to the most recently active; ties keep the order they came in.
    std::vector<CDalvantoSocket*> OrderedLocked() const;

    // Re-entrant: a walker may delete a socket, and its destructor removes it.
    mutable std::recursive_mutex m_mutex;
    List m_list;
    // m_list.size(), written under the lock: a count is read once per connection, lock-free.
    std::atomic<size_t> m_count{0};
    std::atomic<time_t> m_lastChange{0};
};

// The lists are never destroyed: the engine library's unload still closes sockets after the
// static destructors of its files have run.
// Every engine socket, from construction to destruction, least recently active first.
CLiveSocketList& EngineSocketList();
// The proxies' client-side sockets.
CLiveSocketList& ClientSocketList();
