// A process-wide table from handles (unsigned numbers) to entries. New handles rise (never 0, never
// one in use), so a stale handle does not name a newer entry until the numbers wrap.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

template <class Key, class T>
class CHandleTable {
  public:
    // Adds the entry under a new handle.
    Key Add(T value) {
        std::unique_lock lock(m_mutex);
        do {
            ++m_next;
        } while (m_next == 0 || m_entries.count(m_next));
        m_entries.emplace(m_next, std::move(value));
        return m_next;
    }

    // Adds the entry under a handle chosen by the caller; false when it is in use.
    bool Insert(Key handle, T value) {
        std::unique_lock lock(m_mutex);
        return m_entries.emplace(handle, std::move(value)).second;
    }

    bool Remove(Key handle) {
        std::unique_lock lock(m_mutex);
        return m_entries.erase(handle) != 0;
    }

    // Runs fn(entry) while the entry cannot be removed; false when there is none.
    template <class Fn>
    bool With(Key handle, Fn&& fn) const {
        std::shared_lock lock(m_mutex);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) return false;
        fn(it->second);
        return true;
    }

    // Runs fn(handle, entry) for every entry; fn must not change the table.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        std::shared_lock lock(m_mutex);
        for (const auto& [handle, entry] : m_entries)
            fn(handle, entry);
    }

  private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<Key, T> m_entries;
    Key m_next = 0;
};
