/*
 * Keeps one fetch for each key and passes its owner's answer to the waiters in chunks.
 * JoinOrCreate ties a request to a fetch; the owner feeds it through AddChunk and ends it with
 * Complete, while waiters draw from it with Take. Changes to a fetch are made under m_lock and
 * gather posts, which Run calls once the lock is released. Chunks are numbered from the answer's
 * start, so a waiter's place stays right when taken chunks are dropped. If the owner leaves early,
 * a waiter takes over the fetch or the answer counts as cut.
 */
#include "engine/http/SharedFetchTable.h"

#include <algorithm>
#include <utility>

#include "engine/http/AnswerVariant.h"
#include "engine/http/SharedScan.h"
#include "platform/Format.h"
#include "shared/records/HttpHeader.h"

CSharedFetch::Holder* CSharedFetch::Find(uint64_t id) {
    auto at = std::find_if(m_holders.begin(), m_holders.end(), [id](const Holder& h) { return h.id == id; });
    return at == m_holders.end() ? nullptr : &*at;
}

bool CSharedFetch::AnyWaiterHasData() const {
    return std::any_of(m_holders.begin(), m_holders.end(),
                       [this](const Holder& h) { return h.id != m_owner && !h.alone && h.gotData; });
}

// Nothing goes while others may join, since a late joiner starts at the first chunk. The owner and
// holders left alone take no chunks, so they hold none back; with no other waiter, everything
// goes. With m_firstChunk 3 and waiters at 5 and 7, chunks 3 and 4 go and m_firstChunk becomes 5.
void CSharedFetch::DropTakenChunks() {
    if (m_joinable) return;
    size_t slowest = EndIndex();
    for (const Holder& holder : m_holders)
        if (holder.id != m_owner && !holder.alone) slowest = std::min(slowest, holder.next);
    while (m_firstChunk < slowest) {
        m_keptBytes -= m_chunks.front().size();
        m_chunks.pop_front();
        ++m_firstChunk;
    }
}

// The posts run after the lock is released, because m_lock is not recursive and a post that called
// the table would block on it. A second call finds m_fetch empty and does nothing.
void SharedFetchTie::Leave() {
    if (!m_fetch) return;
    CSharedFetchTable::Posts posts;
    {
        std::lock_guard lock(m_table->m_lock);
        m_table->Leave(*m_fetch, m_holder, posts);
    }
    m_fetch.reset();
    CSharedFetchTable::Run(posts);
}

std::string CSharedFetchTable::KeyOf(const CHttpHeader& request) {
    std::string url = request.BuildURL();
    size_t scheme = url.find("://");
    size_t root = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    std::string path = root == std::string::npos ? "/" : url.substr(root);
    return ToLower(request.m_scheme) + ToLower(request.m_host.value) + Format(":%d", request.m_port) + path;
}

void CSharedFetchTable::Run(Posts& posts) {
    for (std::function<void()>& post : posts)
        if (post) post();
}

bool CSharedFetchTable::JoinOrCreate(const std::string& key, bool prefetch, SharedFetchPosts posts,
                                     SharedFetchTie& tie, std::string_view request) {
    // Leave takes m_lock itself, so it must run before the lock below.
    tie.Leave();
    std::function<void()> catchUp;
    bool owner = false;
    {
        std::lock_guard lock(m_lock);
        // A new key gets an empty slot here, and the empty slot is what makes the caller the
        // owner.
        std::shared_ptr<CSharedFetch>& slot = m_fetches[key];
        owner = !slot;
        if (owner) {
            slot = std::make_shared<CSharedFetch>(key);
            slot->m_scans = std::make_shared<CSharedScans>();
        }
        CSharedFetch& fetch = *slot;
        // The answer came, chosen by lines this request holds otherwise: it is not this one's.
        if (!owner && !fetch.m_varyNames.empty() &&
            variant::Of(fetch.m_varyNames, request) != fetch.m_variant)
            return true;
        CSharedFetch::Holder holder;
        // Numbers start at 1, so an m_owner of 0 matches no holder.
        holder.id = ++m_lastHolder;
        holder.prefetch = prefetch;
        holder.request = request;
        holder.posts = std::move(posts);
        if (owner) {
            fetch.m_owner = holder.id;
            fetch.m_browserFetches = !prefetch;
        }
        // A late joiner catches up at once.
        if (!owner && !fetch.m_chunks.empty()) catchUp = holder.posts.chunks;
        fetch.m_holders.push_back(std::move(holder));
        tie.m_table = this;
        tie.m_fetch = slot;
        tie.m_holder = fetch.m_holders.back().id;
    }
    // Called once the tie is set and the lock is free, so that a Take made from the post finds its
    // holder.
    if (catchUp) catchUp();
    return owner;
}

// A fetch that no one can join any more has left the map, so the answer is false for it even if
// only prefetches still hold it.
bool CSharedFetchTable::IsHeldOnlyByPrefetch(const std::string& key) {
    std::lock_guard lock(m_lock);
    auto at = m_fetches.find(key);
    if (at == m_fetches.end()) return false;
    const std::vector<CSharedFetch::Holder>& holders = at->second->m_holders;
    return std::all_of(holders.begin(), holders.end(),
                       [](const CSharedFetch::Holder& h) { return h.prefetch; });
}

// The flag must fall first, because DropTakenChunks and NoteAllScanning both return early while it
// is set. Erasing the map's pointer does not end the fetch: the caller's tie still holds it.
void CSharedFetchTable::EndJoining(CSharedFetch& fetch) {
    if (!fetch.m_joinable) return;
    fetch.m_joinable = false;
    auto at = m_fetches.find(fetch.m_key);
    if (at != m_fetches.end() && at->second.get() == &fetch) m_fetches.erase(at);
    fetch.DropTakenChunks();
    NoteAllScanning(fetch);
}

// Needs a set tie. Data from a holder that is not the owner, or after the answer ended, is
// ignored.
void CSharedFetchTable::AddChunk(const SharedFetchTie& tie, std::string_view data) {
    Posts posts;
    {
        std::lock_guard lock(m_lock);
        CSharedFetch& fetch = *tie.m_fetch;
        if (fetch.m_owner != tie.m_holder || fetch.m_state != CSharedFetch::State::open || data.empty())
            return;
        fetch.m_chunks.emplace_back(data);
        fetch.m_keptBytes += data.size();
        fetch.m_answerBytes += data.size();
        // m_answerBytes counts the whole answer, dropped chunks included. Exactly 1 MiB still lets
        // others join; one byte more does not.
        if (fetch.m_answerBytes > kJoinLimit) EndJoining(fetch);
        // Laggards go before the chunks are dropped, or a waiter just let go would still hold its
        // chunks back.
        LetGoOfLaggards(fetch, posts);
        fetch.DropTakenChunks();
        for (const CSharedFetch::Holder& holder : fetch.m_holders)
            if (holder.id != fetch.m_owner && !holder.alone) posts.push_back(holder.posts.chunks);
    }
    Run(posts);
}

// Waiters first take the chunks that are left; Take reports the end only after those. The state
// leaves open here, so a later AddChunk, Refuse or second Complete changes nothing.
void CSharedFetchTable::Complete(const SharedFetchTie& tie, bool whole) {
    Posts posts;
    {
        std::lock_guard lock(m_lock);
        CSharedFetch& fetch = *tie.m_fetch;
        if (fetch.m_owner != tie.m_holder || fetch.m_state != CSharedFetch::State::open) return;
        fetch.m_state = whole ? CSharedFetch::State::complete : CSharedFetch::State::cut;
        EndJoining(fetch);
        for (const CSharedFetch::Holder& holder : fetch.m_holders)
            if (holder.id != fetch.m_owner && !holder.alone) posts.push_back(holder.posts.complete);
    }
    Run(posts);
}

void CSharedFetchTable::Refuse(const SharedFetchTie& tie) {
    Posts posts;
    {
        std::lock_guard lock(m_lock);
        CSharedFetch& fetch = *tie.m_fetch;
        if (fetch.m_owner != tie.m_holder || fetch.m_state != CSharedFetch::State::open) return;
        EndJoining(fetch);
        // A waiter that already got data cannot start over with its own request, so it stays and
        // finds the answer cut after the chunks that are left.
        for (CSharedFetch::Holder& holder : fetch.m_holders) {
            if (holder.id == fetch.m_owner || holder.gotData) continue;
            holder.alone = true;
            posts.push_back(holder.posts.handOver);
        }
        fetch.m_state = CSharedFetch::State::cut;
    }
    Run(posts);
}

void CSharedFetchTable::Vary(const SharedFetchTie& tie, std::vector<std::string> names) {
    Posts posts;
    {
        std::lock_guard lock(m_lock);
        CSharedFetch& fetch = *tie.m_fetch;
        CSharedFetch::Holder* owner = fetch.Find(tie.m_holder);
        if (fetch.m_owner != tie.m_holder || !owner || fetch.m_state != CSharedFetch::State::open) return;
        // Worked out before names is moved away on the next line. Later joiners are compared with
        // this variant in JoinOrCreate.
        fetch.m_variant = variant::Of(names, owner->request);
        fetch.m_varyNames = std::move(names);
        for (CSharedFetch::Holder& holder : fetch.m_holders) {
            if (holder.id == fetch.m_owner || holder.alone || holder.gotData ||
                variant::Of(fetch.m_varyNames, holder.request) == fetch.m_variant)
                continue;
            holder.alone = true;
            posts.push_back(holder.posts.handOver);
        }
    }
    Run(posts);
}

bool CSharedFetchTable::IsFull(const SharedFetchTie& tie) {
    Posts posts;
    bool full = false;
    {
        std::lock_guard lock(m_lock);
        CSharedFetch& fetch = *tie.m_fetch;
        if (fetch.m_owner != tie.m_holder) return false;
        LetGoOfLaggards(fetch, posts);
        fetch.DropTakenChunks();
        full = fetch.LaggingBytes() > kLagLimit;
        // NoteTaken posts readOn only when this is set, so an owner that stops reading without
        // asking here would not be woken.
        fetch.m_ownerStalled = full;
    }
    Run(posts);
    return full;
}

// The grace runs from the first check that finds the waiter over the limit, not from the moment it
// fell behind. With a grace of 5 s, a waiter first seen lagging at 10 s is let go by a check later
// than 15 s, unless a Take brought it back within the limit and cleared behindSince.
void CSharedFetchTable::LetGoOfLaggards(CSharedFetch& fetch, Posts& posts) {
    auto now = std::chrono::steady_clock::now();
    for (CSharedFetch::Holder& holder : fetch.m_holders) {
        if (holder.id == fetch.m_owner || holder.alone) continue;
        size_t lag = fetch.m_answerBytes - holder.taken;
        if (lag <= kLagLimit) continue;
        if (holder.behindSince == std::chrono::steady_clock::time_point{}) holder.behindSince = now;
        if (now - holder.behindSince <= m_lagGrace) continue;
        // Its chunks go; when it looks, it finds its answer cut short (or its own request to send).
        holder.alone = true;
        posts.push_back(holder.posts.chunks);
    }
}

bool CSharedFetchTable::WaitersHaveData(const SharedFetchTie& tie) {
    std::lock_guard lock(m_lock);
    const CSharedFetch& fetch = *tie.m_fetch;
    return fetch.m_owner == tie.m_holder && fetch.m_state == CSharedFetch::State::open &&
           fetch.AnyWaiterHasData();
}

// A next of 1 only shows that the first chunk was handed out; 2 shows that the waiter came back
// for another. The scans take their own locks inside m_lock, so scan code must not call the table
// while holding them.
void CSharedFetchTable::NoteAllScanning(CSharedFetch& fetch) {
    if (fetch.m_joinable) return;
    for (const CSharedFetch::Holder& holder : fetch.m_holders)
        if (holder.id != fetch.m_owner && !holder.alone && holder.next < 2) return;
    fetch.m_scans->EndJoining();
}

void CSharedFetchTable::NoteTaken(CSharedFetch& fetch, Posts& posts) {
    fetch.DropTakenChunks();
    NoteAllScanning(fetch);
    // The owner stalls above 2 MiB but resumes only at 1 MiB or less, so that it does not stop and
    // start with each chunk. Clearing the flag makes it one post for each stall.
    if (!fetch.m_ownerStalled || fetch.LaggingBytes() > kLagLimit / 2) return;
    fetch.m_ownerStalled = false;
    if (CSharedFetch::Holder* owner = fetch.Find(fetch.m_owner)) posts.push_back(owner->posts.readOn);
}

// Overwrites out when it returns data and leaves it alone otherwise. A waiter cut off before any
// data gets alone, since it can still send its own request; after data it gets cut.
CSharedFetchTable::Turn CSharedFetchTable::Take(const SharedFetchTie& tie, std::string& out, bool& first) {
    Posts posts;
    Turn turn = Turn::wait;
    {
        std::lock_guard lock(m_lock);
        CSharedFetch& fetch = *tie.m_fetch;
        CSharedFetch::Holder* holder = fetch.Find(tie.m_holder);
        if (!holder) return Turn::alone;
        if (holder->alone) return holder->gotData ? Turn::cut : Turn::alone;
        if (fetch.m_owner == holder->id) return Turn::own;
        if (holder->next < fetch.EndIndex()) {
            // One chunk a turn: a lagging waiter joined into one string would copy the answer
            // again and again as it grew, and send more than its browser takes.
            size_t at = std::max(holder->next, fetch.m_firstChunk);
            // Chunk numbers become places in m_chunks: with m_firstChunk 3, chunk 5 is
            // m_chunks[2]. The copy must come before NoteTaken, which may drop the chunk.
            out.assign(fetch.m_chunks[at - fetch.m_firstChunk]);
            first = !holder->gotData;
            holder->gotData = true;
            holder->next = at + 1;
            holder->taken += out.size();
            if (fetch.m_answerBytes - holder->taken <= kLagLimit) holder->behindSince = {};
            NoteTaken(fetch, posts);
            turn = Turn::data;
        } else if (fetch.m_state == CSharedFetch::State::complete) {
            turn = Turn::complete;
        } else if (fetch.m_state == CSharedFetch::State::cut) {
            turn = holder->gotData ? Turn::cut : Turn::alone;
        }
    }
    Run(posts);
    return turn;
}

// Called once the old owner is erased and no waiter still taking the answer has data. The others
// stay joined and wait for the new owner's answer.
bool CSharedFetchTable::HandOver(CSharedFetch& fetch, Posts& posts) {
    auto next = std::find_if(fetch.m_holders.begin(), fetch.m_holders.end(),
                             [](const CSharedFetch::Holder& h) { return !h.alone; });
    if (next == fetch.m_holders.end()) return false;
    fetch.m_chunks.clear();
    // The next owner's answer may differ: nothing of this one's scans fits it.
    fetch.m_scans = std::make_shared<CSharedScans>();
    fetch.m_firstChunk = 0;
    fetch.m_keptBytes = 0;
    fetch.m_answerBytes = 0;
    fetch.m_ownerStalled = false;
    fetch.m_varyNames.clear();
    fetch.m_variant.clear();
    // These must be reset together with m_answerBytes: an old taken of 4096 against an answer of 0
    // bytes would wrap around to a huge lag.
    for (CSharedFetch::Holder& holder : fetch.m_holders) {
        holder.next = 0;
        holder.taken = 0;
        holder.behindSince = {};
    }
    fetch.m_owner = next->id;
    fetch.m_browserFetches = !next->prefetch;
    posts.push_back(next->posts.handOver);
    return true;
}

void CSharedFetchTable::Leave(CSharedFetch& fetch, uint64_t holder, Posts& posts) {
    auto at = std::find_if(fetch.m_holders.begin(), fetch.m_holders.end(),
                           [holder](const CSharedFetch::Holder& h) { return h.id == holder; });
    if (at == fetch.m_holders.end()) return;
    // Erased first, so that neither HandOver nor the posts below can pick the holder that is
    // leaving.
    fetch.m_holders.erase(at);
    if (fetch.m_owner == holder) {
        fetch.m_owner = 0;
        if (fetch.m_state == CSharedFetch::State::open && !fetch.m_holders.empty()) {
            // Once a waiter got part of this answer, another's would not fit on to it.
            if (!fetch.AnyWaiterHasData() && HandOver(fetch, posts)) return;
            fetch.m_state = CSharedFetch::State::cut;
            EndJoining(fetch);
            for (const CSharedFetch::Holder& waiter : fetch.m_holders)
                posts.push_back(waiter.posts.complete);
        }
    } else {
        // The one that left may have been the slowest, so chunks may now go and a stalled owner
        // may read on.
        NoteTaken(fetch, posts);
    }
    // Takes the key out of the map, so that the next request for it owns a new fetch.
    if (fetch.m_holders.empty()) EndJoining(fetch);
}

// HandOver replaces m_scans, so a pointer got before it belongs to the former owner's answer.
std::shared_ptr<CSharedScans> CSharedFetchTable::ScansOf(const SharedFetchTie& tie) {
    std::lock_guard lock(m_lock);
    return tie.m_fetch ? tie.m_fetch->m_scans : nullptr;
}

bool CSharedFetchTable::IsFetchedForBrowser(const SharedFetchTie& tie) {
    std::lock_guard lock(m_lock);
    return tie.m_fetch && tie.m_fetch->m_browserFetches;
}

// Counts only fetches that can still be joined.
size_t CSharedFetchTable::Count() {
    std::lock_guard lock(m_lock);
    return m_fetches.size();
}
