// One thread's socket state: its notification window and the map from handles to socket objects.
// The window exists while the handle map is not empty. Other threads only close handles here (a
// close at shutdown) and post to the window. A closed handle's notices still on their way are
// dropped by the generation in their key: a handle's number reused at once has a new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "shared/socketcore/ASocket.h"

class CSocketWatch;
class CSocketSinkWindow;

class CSocketSink : public std::enable_shared_from_this<CSocketSink> {
  public:
    // The calling thread's sink, made on first use.
    static std::shared_ptr<CSocketSink> ForThisThread();
    static CSocketSink* OfThisThread();

    CSocketSink();
    ~CSocketSink();
    CSocketSink(const CSocketSink&) = delete;
    CSocketSink& operator=(const CSocketSink&) = delete;

    bool IsOwnerThread() const;
    HWND Window() const { return m_hWnd; }
    bool Post(UINT message, WPARAM key, LPARAM lParam);

    // Owner thread: makes the window when the map was empty. `watch`, when given, is the one whose
    // key this is: notices go to it straight, without the socket's lock.
    bool Attach(SOCKET handle, CASocket* socket, WPARAM key, CSocketWatch* watch = nullptr);
    // Owner thread.
    CASocket* Lookup(SOCKET handle);
    bool IsKnown(WPARAM key);
    // Any thread: detaches the handle; the watch is freed on the owner thread.
    void Kill(SOCKET handle, const CASocket* socket, std::unique_ptr<CSocketWatch> watch);

    // Window procedure of 0x373: hands the notice to its socket.
    void OnNotice(WPARAM key, LPARAM lParam);

  private:
    struct Entry {
        CASocket* socket = nullptr;     // null: no socket has the handle
        CSocketWatch* watch = nullptr;  // lives while the entry does, and on this thread until it is retired
        uint32_t generation = 0;
    };
    // The entry the owner thread found last, good while the map has not changed since.
    struct Found {
        SOCKET handle = INVALID_SOCKET;
        uint64_t changes = 0;
        Entry entry{};
    };

    // Owner thread: the entry of the handle. A notice looked up before it is dispatched (the loop
    // asks whose it is) is found once.
    const Entry* Find(SOCKET handle);
    const Entry* FindNotice(WPARAM key);
    // The handle's entry; null when none is mapped.
    Entry* EntryLocked(SOCKET handle);
    void Unmap(Entry& entry);
    void ChangedLocked() {
        m_changes.store(m_changes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    static void Handle(CASocket& socket, int event, int error);
    void DestroyWindow();
    void EndThread();
    friend struct CSocketSinkHolder;

    const DWORD m_threadId;
    std::atomic<HWND> m_hWnd{0};
    std::unique_ptr<CSocketSinkWindow> m_window;  // owner thread only

    std::mutex m_mutex;
    // By handle: descriptor numbers are small and dense, so a notice's look-up is one index and
    // a new socket allocates nothing.
    std::vector<Entry> m_handles;
    size_t m_mapped = 0;
    // Counts the changes of m_handles (written under the lock): an entry found while it stood
    // still holds, and its socket lives, until it moves on.
    std::atomic<uint64_t> m_changes{1};
    Found m_found;                                         // owner thread only
    std::vector<std::unique_ptr<CSocketWatch>> m_retired;  // closed elsewhere, freed here
    bool m_ended = false;
};
