#include "engine/services/SharedListener.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "engine/services/ConnectionLoop.h"
#include "engine/services/ProxyListenSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/IdCounter.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketHooks.h"

namespace {
// Clients taken in one turn; the loop's other connections get theirs before it takes more.
constexpr int kAcceptsPerTurn = 64;

CIdCounter s_ids;

// A client that went away while it waited in the backlog, or a signal: the next may still be there.
bool IsPassing(int error) {
    return error == ECONNABORTED || error == EPROTO || error == EINTR;
}
}  // namespace

CSharedListener::CSharedListener(CProxyListenSocket& owner, SOCKET handle)
    : m_id(s_ids.Next()),
      m_descriptors(owner.Service().SharedDescriptors()),
      m_owner(&owner),
      m_handle(handle) {}

std::shared_ptr<CSharedListener> CSharedListener::Open(CProxyListenSocket& owner, SOCKET handle) {
    auto listener = std::make_shared<CSharedListener>(owner, handle);
    if (CConnectionLoop::Share(listener)) return listener;
    listener->Close();
    return nullptr;
}

void CSharedListener::Close() {
    {
        // Taken after any accept under way: none starts once the owner is gone.
        std::lock_guard lock(m_lock);
        m_owner = nullptr;
        m_handle = INVALID_SOCKET;
        for (const auto& [loop, token] : m_watches)
            UnwatchFd(token);
        m_watches.clear();
    }
    CConnectionLoop::Unshare(*this);
}

bool CSharedListener::Watch(CConnectionLoop& loop, IFdWatcher& watcher) {
    {
        std::lock_guard lock(m_lock);
        if (!m_owner) return false;
        // Edge-triggered: a turn that leaves clients waiting posts itself the next.
        uint64_t token = WatchFd(m_handle, EPOLLIN | EPOLLET | EPOLLEXCLUSIVE, &watcher);
        if (token == 0) return false;
        m_watches.emplace_back(loop.m_nThreadID, token);
    }
    // A loop that came to accept meanwhile left its clients to the holder of the lock.
    if (m_missed.exchange(false)) Wake(loop.m_nThreadID);
    return true;
}

void CSharedListener::Unwatch(CConnectionLoop& loop) {
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
            if (it->first != loop.m_nThreadID) continue;
            UnwatchFd(it->second);
            m_watches.erase(it);
            break;
        }
        if (!m_owner) return;
    }
    // A turn this loop owed (a wake, or clients it left waiting) falls to another.
    Wake(0);
}

void CSharedListener::Wake(DWORD preferred) {
    std::lock_guard lock(m_lock);
    if (!m_owner) return;
    if (preferred != 0)
        for (const auto& watch : m_watches)
            if (watch.first == preferred &&
                ::PostThreadMessage(preferred, CConnectionLoop::WM_ACCEPT, m_id, 0))
                return;
    for (const auto& watch : m_watches)
        if (::PostThreadMessage(watch.first, CConnectionLoop::WM_ACCEPT, m_id, 0)) return;
}

CSharedListener::Taken CSharedListener::TakeClient(CConnectionLoop& loop) {
    // A loop that finds another accepting leaves the clients to it rather than sleep on the lock:
    // the holder looks again before its turn ends. The second try covers a holder that left
    // between the first and the note.
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        m_missed = true;
        if (!lock.try_lock()) return {.busy = true};
    }
    if (!m_owner || AreSocketsStopping() || m_owner->Service().Context().settings.IsStopping()) return {};
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    SOCKET client =
        accept4(m_handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return {.passing = IsPassing(errno)};
    // Placed before it is listed: a close posted to a listed worker must reach its loop.
    DWORD host = loop.PlaceAccepted();
    // Made, listed and handed over under the lock: a listener that closes waits for it, then ends
    // it, and its close reaches the other loop after the worker.
    CProxyConnectionThread* worker = m_owner->CreateAcceptedThread(client, peer, host);
    if (!worker) {
        CConnectionLoop::Unplace(host);
        return {.failed = &m_owner->Service().Context().log};
    }
    return {.worker = worker, .handed = host != loop.m_nThreadID && loop.HandOver(host, worker)};
}

void CSharedListener::Accept(CConnectionLoop& loop) {
    CServiceDescriptors& descriptors = *m_descriptors;
    // While only the descriptors' reserve is left, or the service holds its share, the clients wait
    // in the backlog until there is room again and a loop is woken. One turn waits for that, not one for each
    // client that came meanwhile.
    auto makeResume = [this, loopId = loop.m_nThreadID] {
        return [weak = weak_from_this(), loopId] {
            if (auto self = weak.lock()) {
                self->m_awaitingShare = false;
                self->Wake(loopId);
            }
        };
    };
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        if (m_awaitingShare.exchange(true)) return;
        if (!descriptors.TryTake(makeResume)) return;
        m_awaitingShare = false;
        Taken taken = TakeClient(loop);
        if (taken.worker) {
            if (!taken.handed) loop.Adopt(taken.worker);
            CConnectionLoop::GrowIfAllBusy();
            continue;
        }
        // Given back outside the lock: giving may wake this listener.
        descriptors.Give();
        if (taken.busy) return;
        if (taken.failed)
            taken.failed->ReportError(4, WSAENOBUFS, LoadProxyString(IDS_UNABLE_TO_ACCEPT));
        else if (!taken.passing && !m_missed.exchange(false))
            return;  // none left (or none can be taken now): the next edge brings a turn
    }
    // More may wait: this loop's next turn comes after what else it has to do.
    ::PostThreadMessage(loop.m_nThreadID, CConnectionLoop::WM_ACCEPT, m_id, 0);
}
