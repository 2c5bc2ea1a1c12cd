// The sessions of a datagram service (one for each sender address and port), bounded per client
// address and per service: each holds an outgoing socket, and a client that sends from a new port
// each time would otherwise open one for every datagram. When a bound is reached, the oldest
// session still waiting for its first answer makes room; when none waits, or while too many ended
// for others are still closing, the new sender is refused. Not locked: the listener's lock guards
// it.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

class CDatagramSessions {
  public:
    using Session = const void*;
    enum class Bound { none, client, service };
    // Sessions ended to make room that may be still closing, per client address: with them the
    // descriptors of one flood stay bounded however slowly the closes come.
    static constexpr size_t kMaxClosing = 32;
    struct Room {
        bool admitted = true;
        // The session that must end to make room (counted as closing until it is removed), or null.
        Session evicted = nullptr;
        // The bound that was reached, and whether that is news worth one log line.
        Bound reached = Bound::none;
        bool report = false;
    };

    CDatagramSessions(size_t perClient, size_t perService);

    // Makes room for a new session of `client`.
    Room MakeRoom(const std::string& client);
    void Add(Session session, const std::string& client);
    // The session had its first answer: it no longer makes room for others.
    void Answered(Session session);
    // Forgets the session, once closed (nothing when it is not known).
    void Remove(Session session);

    // Sessions open, closing ones included.
    size_t Count() const { return m_sessions.size(); }
    size_t CountOf(const std::string& client) const;
    size_t PerClient() const { return m_perClient; }
    size_t PerService() const { return m_perService; }

  private:
    struct Client {
        size_t count = 0;
        size_t closing = 0;
        std::list<Session> unanswered;  // oldest first
        bool reported = false;
    };
    struct Entry {
        std::string client;
        bool answered = false;
        bool closing = false;
        std::list<Session>::iterator inService;
        std::list<Session>::iterator inClient;
    };
    // The oldest unanswered session of `unanswered`, now closing; null when there is none.
    Session EvictOldest(const std::list<Session>& unanswered);
    // Off the lists of unanswered sessions.
    void Unlist(Entry& entry);

    const size_t m_perClient;
    const size_t m_perService;
    std::unordered_map<Session, Entry> m_sessions;
    std::unordered_map<std::string, Client> m_clients;
    std::list<Session> m_unanswered;  // oldest first
    size_t m_closing = 0;
    bool m_serviceReported = false;
};
