/*
 * Keeps each session in a map and, until it is answered or evicted, also in two age-ordered lists,
 * one for the service and one for its client. The caller asks MakeRoom, ends the session it names,
 * then calls Add; Remove follows once a session has closed. MakeRoom reserves nothing, so the lock
 * must be held from it through Add, or two senders could take the same room.
 */
#include "engine/services/DatagramSessions.h"

#include <algorithm>
#include <iterator>
#include <utility>

// Both bounds are at least 1, and the client's never exceeds the service's: 100 and 40 give 40 and
// 40.
CDatagramSessions::CDatagramSessions(size_t perClient, size_t perService)
    : m_perClient(std::max<size_t>(1, std::min(perClient, perService))),
      m_perService(std::max<size_t>(1, perService)) {}

CDatagramSessions::Room CDatagramSessions::MakeRoom(const std::string& client) {
    Room room;
    auto known = m_clients.find(client);
    // Closing sessions don't count here: with 10 known and 2 closing, 8 are weighed against the
    // bound. A client at its own bound gives up one of its own sessions, never another client's.
    if (known != m_clients.end() && known->second.count - known->second.closing >= m_perClient) {
        room.reached = Bound::client;
        room.report = !std::exchange(known->second.reported, true);
        if (known->second.closing < kMaxClosing) room.evicted = EvictOldest(known->second.unanswered);
    } else if (m_sessions.size() - m_closing >= m_perService) {
        room.reached = Bound::service;
        room.report = !std::exchange(m_serviceReported, true);
        if (m_closing < kMaxClosing * 4) room.evicted = EvictOldest(m_unanswered);
    }
    room.admitted = room.reached == Bound::none || room.evicted;
    return room;
}

CDatagramSessions::Session CDatagramSessions::EvictOldest(const std::list<Session>& unanswered) {
    if (unanswered.empty()) return nullptr;
    // Copied before Unlist erases the list node it came from.
    Session oldest = unanswered.front();
    Entry& entry = m_sessions.at(oldest);
    Unlist(entry);
    entry.closing = true;
    ++m_clients[entry.client].closing;
    ++m_closing;
    return oldest;
}

void CDatagramSessions::Unlist(Entry& entry) {
    // The iterators are valid only while the session is listed, so callers must set answered or
    // closing after this call, not before.
    if (entry.answered || entry.closing) return;
    m_unanswered.erase(entry.inService);
    m_clients[entry.client].unanswered.erase(entry.inClient);
}

void CDatagramSessions::Add(Session session, const std::string& client) {
    // Adding a session twice would list it twice and leave one node behind for good.
    if (m_sessions.count(session)) return;
    Client& owner = m_clients[client];
    ++owner.count;
    owner.unanswered.push_back(session);
    m_unanswered.push_back(session);
    m_sessions.emplace(session, Entry{client, false, false, std::prev(m_unanswered.end()),
                                      std::prev(owner.unanswered.end())});
}

void CDatagramSessions::Answered(Session session) {
    auto entry = m_sessions.find(session);
    if (entry == m_sessions.end()) return;
    Unlist(entry->second);
    entry->second.answered = true;
}

void CDatagramSessions::Remove(Session session) {
    auto entry = m_sessions.find(session);
    if (entry == m_sessions.end()) return;
    Unlist(entry->second);
    auto owner = m_clients.find(entry->second.client);
    if (entry->second.closing) {
        --owner->second.closing;
        --m_closing;
    }
    // The client's name lives in this entry, so the owner is looked up before it is erased.
    m_sessions.erase(entry);
    // A bound is news again once the flood that reached it has drained to half.
    if (--owner->second.count == 0)
        m_clients.erase(owner);
    else if (owner->second.count <= m_perClient / 2)
        owner->second.reported = false;
    if (m_sessions.size() <= m_perService / 2) m_serviceReported = false;
}

size_t CDatagramSessions::CountOf(const std::string& client) const {
    auto known = m_clients.find(client);
    return known == m_clients.end() ? 0 : known->second.count;
}
