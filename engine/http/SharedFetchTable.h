// The engine's table of shared fetches: identical GETs in flight are fetched once. The first
// request owns the fetch and goes to the server; later ones join it and take copies of the owner's
// answer chunks on their own workers. Owners and waiters live on different loops: everything here
// runs under one lock, and the holders learn of changes only by the posts they gave.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/http/SharedFetch.h"

class CHttpHeader;
class CSharedFetchTable;

// A holder's place in a fetch; it leaves the fetch when it goes.
class SharedFetchTie {
  public:
    SharedFetchTie() = default;
    ~SharedFetchTie() { Leave(); }
    SharedFetchTie(const SharedFetchTie&) = delete;
    SharedFetchTie& operator=(const SharedFetchTie&) = delete;

    bool IsSet() const { return m_fetch != nullptr; }
    void Leave();

  private:
    friend class CSharedFetchTable;
    CSharedFetchTable* m_table = nullptr;
    std::shared_ptr<CSharedFetch> m_fetch;
    uint64_t m_holder = 0;
};

class CSharedFetchTable {
  public:
    // No one joins once the answer has grown past this: the chunks before it are no longer kept.
    static constexpr size_t kJoinLimit = 1 << 20;
    // The owner reads no more while the slowest waiter lags this far behind; a waiter that lags
    // so for longer than the grace gets nothing more of the answer, and the owner reads on.
    static constexpr size_t kLagLimit = 2 << 20;
    static constexpr std::chrono::seconds kLagGrace{5};

    explicit CSharedFetchTable(std::chrono::steady_clock::duration lagGrace = kLagGrace)
        : m_lagGrace(lagGrace) {}

    // What a waiter finds when it looks: nothing yet, chunks, the answer's end (whole or cut
    // short), its own request to send alone, or its turn to own the fetch.
    enum class Turn { wait, data, complete, cut, alone, own };

    // Scheme, host and port as the cache keys them, then the path with its query.
    static std::string KeyOf(const CHttpHeader& request);

    // True when the caller sends its request (owning the fetch when the tie is set; alone when the
    // fetch's answer varies on what `request`, its header, holds otherwise); false when it joined
    // one in flight and waits for its chunks.
    bool JoinOrCreate(const std::string& key, bool prefetch, SharedFetchPosts posts, SharedFetchTie& tie,
                      std::string_view request = {});
    // A fetch of the key is in flight and only the engine's own fetches hold it.
    bool IsHeldOnlyByPrefetch(const std::string& key);

    // The owner's side: the answer's next bytes (its header with the first), the answer's end, an
    // answer that is one user's and goes to no one else, and one chosen by the request lines
    // `names` (variant::NamesOf), which goes only to the requests that match the owner's there.
    void AddChunk(const SharedFetchTie& tie, std::string_view data);
    void Complete(const SharedFetchTie& tie, bool whole);
    void Refuse(const SharedFetchTie& tie);
    void Vary(const SharedFetchTie& tie, std::vector<std::string> names);
    // The waiters lag too far behind: the owner waits for its readOn post, and asks again now and
    // then, so that a waiter lagging past the grace is let go.
    bool IsFull(const SharedFetchTie& tie);
    // The owner's browser left after waiters got part of the answer: it reads on for them.
    bool WaitersHaveData(const SharedFetchTie& tie);

    // The waiter's side: the next chunk it has not taken, in `out`; `first` when it begins its answer.
    Turn Take(const SharedFetchTie& tie, std::string& out, bool& first);
    // The scans of the answer the holder takes: asked once its first chunk came, or by the owner.
    std::shared_ptr<CSharedScans> ScansOf(const SharedFetchTie& tie);
    // The answer is fetched for a browser's request, not the engine's own (its owner may be gone).
    bool IsFetchedForBrowser(const SharedFetchTie& tie);

    size_t Count();

  private:
    friend class SharedFetchTie;
    using Posts = std::vector<std::function<void()>>;

    void Leave(CSharedFetch& fetch, uint64_t holder, Posts& posts);
    // The first waiter still taking this answer owns the fetch and sends its own request; what was
    // kept goes. False when there is none.
    bool HandOver(CSharedFetch& fetch, Posts& posts);
    void EndJoining(CSharedFetch& fetch);
    void NoteTaken(CSharedFetch& fetch, Posts& posts);
    // Waiters that lag too far for too long get nothing more.
    void LetGoOfLaggards(CSharedFetch& fetch, Posts& posts);
    // No one joins and every waiter is past its first chunk (so its scanner is made): the scans
    // need not keep the page's start any more.
    void NoteAllScanning(CSharedFetch& fetch);
    static void Run(Posts& posts);

    const std::chrono::steady_clock::duration m_lagGrace;
    std::mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<CSharedFetch>> m_fetches;
    uint64_t m_lastHolder = 0;
};
