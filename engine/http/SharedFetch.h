// One answer fetched once for every browser that asked for it meanwhile: the owner's request goes to
// the server, and the answer's chunks are kept here for the waiters until each has taken them. The
// table's one lock guards every member; only CSharedFetchTable touches them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How a holder's worker learns what happened, posted to its own loop: chunks to take, the answer's
// end, the owner's turn (or its own request to send), and, for the owner, room again for chunks.
class CSharedScans;

struct SharedFetchPosts {
    std::function<void()> chunks;
    std::function<void()> complete;
    std::function<void()> handOver;
    std::function<void()> readOn;
};

class CSharedFetch {
  public:
    enum class State { open, complete, cut };

    struct Holder {
        uint64_t id = 0;
        bool prefetch = false;
        size_t next = 0;       // the next chunk it takes
        size_t taken = 0;      // the bytes of the chunks it took
        bool gotData = false;  // part of the answer went to its browser
        // It takes nothing more of this answer: it sends its own request (the answer was not for
        // it) or, when part of it went already, its answer ends cut short (it lagged too far).
        bool alone = false;
        std::string request;  // its request's header, to match the answer's Vary lines
        // Since when it lags past the limit, or nothing.
        std::chrono::steady_clock::time_point behindSince{};
        SharedFetchPosts posts;
    };

    explicit CSharedFetch(std::string key) : m_key(std::move(key)) {}

  private:
    friend class CSharedFetchTable;

    Holder* Find(uint64_t id);
    bool AnyWaiterHasData() const;
    // Chunks every waiter has taken go, once no one can join any more.
    void DropTakenChunks();
    // Bytes the slowest waiter has still to take: all that is kept once joining ended.
    size_t LaggingBytes() const { return m_keptBytes; }
    size_t EndIndex() const { return m_firstChunk + m_chunks.size(); }

    const std::string m_key;
    uint64_t m_owner = 0;
    bool m_browserFetches = false;  // the request that fetches the answer is a browser's
    std::vector<Holder> m_holders;  // the owner among them
    std::deque<std::string> m_chunks;
    std::shared_ptr<CSharedScans> m_scans;  // the answer's scans, made anew with each owner
    size_t m_firstChunk = 0;                // the index of m_chunks.front()
    size_t m_keptBytes = 0;
    size_t m_answerBytes = 0;
    State m_state = State::open;
    bool m_joinable = true;  // the key maps to this fetch
    bool m_ownerStalled = false;
    // The answer's Vary lines, and what the owner's request holds in them: a joiner must match.
    std::vector<std::string> m_varyNames;
    std::string m_variant;
};
