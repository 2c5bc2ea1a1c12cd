/*
 * Delivers socket notices to socket objects on the thread that owns them, through one hidden
 * message window per thread. Attach maps a handle to its socket and watch and creates the window
 * when there is none; Post queues a notice to it, and OnNotice looks the key up again before
 * calling the socket's handler. Kill unmaps a socket and may come from another thread, so the map
 * and the list of retired watches are guarded by m_mutex. When the thread exits, its holder calls
 * EndThread.
 */
#include "shared/socketcore/SocketSink.h"

#include "platform/MessageLoop.h"
#include "platform/Window.h"
#include "shared/socketcore/SocketWatch.h"

class CSocketSinkWindow final : public CWnd {
  public:
    explicit CSocketSinkWindow(CSocketSink& sink) : m_sink(sink) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SOCKET_NOTIFY) {
            m_sink.OnNotice(wParam, lParam);
            return 0;
        }
        return DefWindowProc(message, wParam, lParam);
    }

  private:
    CSocketSink& m_sink;
};

// Ends the thread's sink with the thread: its window goes, late closes from elsewhere free their
// watches at once.
struct CSocketSinkHolder {
    std::shared_ptr<CSocketSink> sink;
    ~CSocketSinkHolder() {
        if (sink) sink->EndThread();
    }
};

namespace {

thread_local CSocketSinkHolder t_holder;

// The upper 32 bits of a key: 0x0000000500000012 gives generation 5.
uint32_t GenerationOf(WPARAM key) {
    return static_cast<uint32_t>(key >> 32);
}

}  // namespace

std::shared_ptr<CSocketSink> CSocketSink::ForThisThread() {
    if (!t_holder.sink) t_holder.sink = std::make_shared<CSocketSink>();
    return t_holder.sink;
}

// Unlike ForThisThread this creates nothing: null when the thread has no sink yet.
CSocketSink* CSocketSink::OfThisThread() {
    return t_holder.sink.get();
}

CSocketSink::CSocketSink() : m_threadId(GetCurrentThreadId()) {}

CSocketSink::~CSocketSink() = default;

bool CSocketSink::IsOwnerThread() const {
    return GetCurrentThreadId() == m_threadId;
}

// Copies m_hWnd once, so the test and the post use the same value even if DestroyWindow clears it
// in between. False means the notice was not queued.
bool CSocketSink::Post(UINT message, WPARAM key, LPARAM lParam) {
    HWND hwnd = m_hWnd;
    return hwnd && ::PostMessage(hwnd, message, key, lParam);
}

bool CSocketSink::Attach(SOCKET handle, CASocket* socket, WPARAM key, CSocketWatch* watch) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended || handle < 0) return false;
        if (static_cast<size_t>(handle) >= m_handles.size())
            m_handles.resize(static_cast<size_t>(handle) + 1);
        Entry& entry = m_handles[static_cast<size_t>(handle)];
        // Only an empty slot adds to the count; replacing a mapped entry must not, or m_mapped
        // would never return to 0 and the window would stay.
        if (!entry.socket) ++m_mapped;
        entry = Entry{socket, watch, GenerationOf(key)};
        ChangedLocked();
    }
    if (m_hWnd) return true;
    if (!m_window) m_window = std::make_unique<CSocketSinkWindow>(*this);
    if (m_window->CreateMessageWindow("Socket Notification Sink")) {
        m_hWnd = m_window->GetSafeHwnd();
        return true;
    }
    std::lock_guard lock(m_mutex);
    if (Entry* entry = EntryLocked(handle)) Unmap(*entry);
    return false;
}

CSocketSink::Entry* CSocketSink::EntryLocked(SOCKET handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= m_handles.size()) return nullptr;
    Entry& entry = m_handles[static_cast<size_t>(handle)];
    return entry.socket ? &entry : nullptr;
}

// Takes only a mapped entry, as EntryLocked returns, with m_mutex held; an empty one would throw
// m_mapped off.
void CSocketSink::Unmap(Entry& entry) {
    entry = Entry{};
    --m_mapped;
    ChangedLocked();
}

// Repeated look-ups of one handle skip the mutex while m_changes stands still. The result points
// into m_found, a copy that survives a resize of m_handles but is overwritten by the next Find
// that misses the cache. m_found has no lock of its own.
const CSocketSink::Entry* CSocketSink::Find(SOCKET handle) {
    if (m_found.handle == handle && m_found.changes == m_changes.load(std::memory_order_acquire))
        return &m_found.entry;
    std::lock_guard lock(m_mutex);
    const Entry* entry = EntryLocked(handle);
    if (!entry) return nullptr;
    m_found = Found{handle, m_changes.load(std::memory_order_relaxed), *entry};
    return &m_found.entry;
}

// Handle numbers are reused: a notice posted for handle 12 at generation 5 finds nothing once 12
// is mapped at generation 6.
const CSocketSink::Entry* CSocketSink::FindNotice(WPARAM key) {
    const Entry* entry = Find(SocketOfNotice(key));
    return entry && entry->generation == GenerationOf(key) ? entry : nullptr;
}

CASocket* CSocketSink::Lookup(SOCKET handle) {
    const Entry* entry = Find(handle);
    return entry ? entry->socket : nullptr;
}

bool CSocketSink::IsKnown(WPARAM key) {
    return FindNotice(key) != nullptr;
}

void CSocketSink::Kill(SOCKET handle, const CASocket* socket, std::unique_ptr<CSocketWatch> watch) {
    bool owner = IsOwnerThread();
    bool unused = false;
    std::vector<std::unique_ptr<CSocketWatch>> retired;
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = EntryLocked(handle);
        // A given `socket` must match, so a late close cannot unmap another socket that has since
        // taken the same handle number.
        bool detached = entry && (!socket || entry->socket == socket);
        if (detached) Unmap(*entry);
        // A delivery may still be running on the owning thread: free the watch there.
        if (watch && !m_ended && !owner) {
            m_retired.push_back(std::move(watch));
            return;
        }
        // The owner collects what other threads retired, but only in a call that unmapped
        // something; the last entry to go takes the window with it.
        if (detached && owner) {
            retired.swap(m_retired);
            unused = m_mapped == 0;
        }
    }
    // Freed out of the lock; their entries are gone, so no notice reaches them any more.
    retired.clear();
    watch.reset();
    if (unused) DestroyWindow();
}

void CSocketSink::OnNotice(WPARAM key, LPARAM lParam) {
    const Entry* found = FindNotice(key);
    if (!found) return;
    // Mapped means alive: a socket leaves the map as it closes, before its destructor ends.
    Entry entry = *found;
    int error = WSAGETSELECTERROR(lParam);
    int event = WSAGETSELECTEVENT(lParam);
    bool unchecked = false;
    // A read or accept notice that no longer holds is dropped.
    if (event == FD_READ || event == FD_ACCEPT) {
        bool holds = entry.watch ? entry.watch->TakeNotice(event, unchecked)
                                 : entry.socket->TakeNotice(event, unchecked);
        // A notice that carries an error goes on even when it no longer holds, so the handler
        // still learns of the failure.
        if (!holds && error == 0) return;
    }
    // PreNotice comes first, and returning true keeps the notice from the ordinary handlers.
    if (!entry.socket->PreNotice(event, error)) Handle(*entry.socket, event, error);
    if (!unchecked) return;
    // One handed on unchecked whose handler did not read leaves the core to ask; the handler may
    // have closed or deleted the socket, and then it left the map.
    const Entry* still = FindNotice(key);
    if (!still || still->socket != entry.socket) return;
    if (still->watch)
        still->watch->NoticeHandled();
    else
        still->socket->NoticeHandled();
}

void CSocketSink::Handle(CASocket& socket, int event, int error) {
    switch (event) {
        case FD_READ:
            socket.OnReceive(error);
            break;
        case FD_WRITE:
            socket.OnSend(error);
            break;
        case FD_OOB:
            socket.OnOutOfBandData(error);
            break;
        case FD_ACCEPT:
            socket.OnAccept(error);
            break;
        case FD_CONNECT:
            socket.OnConnect(error);
            break;
        case FD_CLOSE:
            socket.OnClose(error);
            break;
        default:
            break;
    }
}

void CSocketSink::DestroyWindow() {
    // Cleared first, so that Post fails from here on. The m_window object stays, and a later
    // Attach can create its window again.
    m_hWnd = 0;
    if (m_window) m_window->DestroyWindow();
}

void CSocketSink::EndThread() {
    std::vector<std::unique_ptr<CSocketWatch>> retired;
    {
        std::lock_guard lock(m_mutex);
        // Others may still share the sink after its thread: from now on Attach refuses, and Kill
        // frees a watch on the calling thread instead of retiring it to a list nobody would empty.
        m_ended = true;
        m_handles.clear();
        m_mapped = 0;
        ChangedLocked();
        retired.swap(m_retired);
    }
    retired.clear();
    DestroyWindow();
    m_window.reset();
}
