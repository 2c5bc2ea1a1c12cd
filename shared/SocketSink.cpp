#include "shared/SocketSink.h"

#include "platform/MessageLoop.h"
#include "platform/Window.h"
#include "shared/SocketWatch.h"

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

uint32_t GenerationOf(WPARAM key) {
    return static_cast<uint32_t>(key >> 32);
}

}  // namespace

std::shared_ptr<CSocketSink> CSocketSink::ForThisThread() {
    if (!t_holder.sink) t_holder.sink = std::make_shared<CSocketSink>();
    return t_holder.sink;
}

CSocketSink* CSocketSink::OfThisThread() {
    return t_holder.sink.get();
}

CSocketSink::CSocketSink() : m_threadId(GetCurrentThreadId()) {}

CSocketSink::~CSocketSink() = default;

bool CSocketSink::IsOwnerThread() const {
    return GetCurrentThreadId() == m_threadId;
}

bool CSocketSink::Post(UINT message, WPARAM key, LPARAM lParam) {
    HWND hwnd = m_hWnd;
    return hwnd && ::PostMessage(hwnd, message, key, lParam);
}

bool CSocketSink::Attach(SOCKET handle, CASocket* socket, WPARAM key) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return false;
        m_handles[handle] = Entry{socket, socket->GetSerial(), GenerationOf(key)};
    }
    if (m_hWnd) return true;
    if (!m_window) m_window = std::make_unique<CSocketSinkWindow>(*this);
    if (m_window->CreateMessageWindow("Socket Notification Sink")) {
        m_hWnd = m_window->GetSafeHwnd();
        return true;
    }
    std::lock_guard lock(m_mutex);
    m_handles.erase(handle);
    return false;
}

void CSocketSink::Detach(SOCKET handle, const CASocket* socket) {
    Kill(handle, socket, nullptr);
}

CASocket* CSocketSink::Lookup(SOCKET handle) {
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(handle);
    return it == m_handles.end() ? nullptr : it->second.socket;
}

bool CSocketSink::IsKnown(WPARAM key) {
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(SocketOfNotice(key));
    return it != m_handles.end() && it->second.generation == GenerationOf(key);
}

void CSocketSink::Kill(SOCKET handle, const CASocket* socket, std::unique_ptr<CSocketWatch> watch) {
    bool owner = IsOwnerThread();
    bool unused = false;
    std::vector<std::unique_ptr<CSocketWatch>> retired;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_handles.find(handle);
        bool detached = it != m_handles.end() && (!socket || it->second.socket == socket);
        if (detached) m_handles.erase(it);
        // A delivery may still be running on the owning thread: free the watch there.
        if (watch && !m_ended && !owner) {
            m_retired.push_back(std::move(watch));
            return;
        }
        if (detached && owner) {
            retired.swap(m_retired);
            unused = m_handles.empty();
        }
    }
    // Freed out of the lock; their entries are gone, so no notice reaches them any more.
    retired.clear();
    watch.reset();
    if (unused) DestroyWindow();
}

void CSocketSink::Defer(WPARAM key, LPARAM lParam) {
    m_deferred.emplace_back(key, lParam);
}

void CSocketSink::OnNotice(WPARAM key, LPARAM lParam) {
    Defer(key, lParam);
    // Taken from the front one by one: a handler may run a nested wait that drains the rest.
    while (!m_deferred.empty()) {
        auto [deferredKey, notice] = m_deferred.front();
        m_deferred.pop_front();
        Dispatch(deferredKey, notice);
    }
}

void CSocketSink::Dispatch(WPARAM key, LPARAM lParam) {
    if (key == 0 && lParam == 0) return;
    CASocket* socket;
    uint64_t serial;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_handles.find(SocketOfNotice(key));
        if (it == m_handles.end() || it->second.generation != GenerationOf(key)) return;
        // Mapped means alive: a socket leaves the map as it closes, before its destructor ends.
        socket = it->second.socket;
        serial = it->second.serial;
    }
    int error = WSAGETSELECTERROR(lParam);
    int event = WSAGETSELECTEVENT(lParam);
    bool unchecked = false;
    // A read or accept notice that no longer holds is dropped.
    if ((event == FD_READ || event == FD_ACCEPT) && !socket->TakeNotice(event, unchecked) && error == 0)
        return;
    if (!socket->PreNotice(event, error)) Handle(*socket, event, error);
    // One handed on unchecked whose handler did not read leaves the core to ask; the handler may
    // have closed or deleted the socket.
    if (unchecked && CASocket::IsSocketAlive(socket, serial)) socket->NoticeHandled();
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
    m_deferred.clear();
    m_hWnd = 0;
    if (m_window) m_window->DestroyWindow();
}

void CSocketSink::EndThread() {
    std::vector<std::unique_ptr<CSocketWatch>> retired;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_handles.clear();
        retired.swap(m_retired);
    }
    retired.clear();
    DestroyWindow();
    m_window.reset();
}
