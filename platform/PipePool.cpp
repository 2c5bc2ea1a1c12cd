/*
 * Hands out non-blocking pipes from a per-thread cache and takes them back for reuse. Take() pops
 * the pipe given back last or makes a new one, and Give() keeps it unless the cache is full. The
 * cache is thread-local, so it needs no lock. Once it is destroyed at thread exit, pipes are made
 * and closed directly.
 */
#include "platform/PipePool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Larger pipes move a bulk stream in fewer calls; the kernel may grant less.
constexpr int kWantedCapacity = 1 << 20;
// Set when the thread's pool has been destroyed at its exit: pipes given back later are closed.
thread_local bool t_poolGone = false;

// The destructor body runs before the member pool is destroyed, so the flag is already set when
// ~CPipePool closes the kept pipes.
struct PoolOfThread {
    ~PoolOfThread() { t_poolGone = true; }
    CPipePool pool;
};
thread_local PoolOfThread t_pool;
}  // namespace

CPipePool::~CPipePool() {
    for (Pipe& pipe : m_kept)
        Close(pipe);
}

bool CPipePool::Make(Pipe& pipe) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) < 0) return false;
    pipe.read = fds[0];
    pipe.write = fds[1];
    int capacity = fcntl(pipe.write, F_SETPIPE_SZ, kWantedCapacity);
    // A refused resize leaves the pipe at its present size, which is read back; 4096 serves when
    // that fails too.
    if (capacity < 0) capacity = fcntl(pipe.write, F_GETPIPE_SZ);
    pipe.capacity = capacity > 0 ? static_cast<size_t>(capacity) : 4096;
    return true;
}

bool CPipePool::Take(Pipe& pipe) {
    if (t_poolGone || t_pool.pool.m_kept.empty()) return Make(pipe);
    std::vector<Pipe>& kept = t_pool.pool.m_kept;
    pipe = kept.back();
    kept.pop_back();
    return true;
}

void CPipePool::Give(Pipe& pipe) {
    if (pipe.read < 0) return;
    if (t_poolGone || t_pool.pool.m_kept.size() >= kKept) {
        Close(pipe);
        return;
    }
    t_pool.pool.m_kept.push_back(pipe);
    // Clearing the caller's copy leaves the descriptors one owner; a second Give() then returns at
    // once.
    pipe = Pipe{};
}

size_t CPipePool::KeptHere() {
    return t_poolGone ? 0 : t_pool.pool.m_kept.size();
}

void CPipePool::ReleaseHere() {
    if (t_poolGone) return;
    for (Pipe& pipe : t_pool.pool.m_kept)
        Close(pipe);
    t_pool.pool.m_kept.clear();
}

void CPipePool::Close(Pipe& pipe) {
    // close() may change errno, which can still hold the error of an earlier call.
    int saved = errno;
    if (pipe.read >= 0) close(pipe.read);
    if (pipe.write >= 0) close(pipe.write);
    errno = saved;
    pipe = Pipe{};
}
